#pragma once
// --output FILE: the file is replaced whole or not at all, so a reader (the
// textfile collector) sees the old content or the new, never half of it.
#include <string>

namespace check {

// Writes content to a temporary file in path's folder (a hidden name that
// does not end in ".prom", so the collector skips it), flushes it to disk,
// gives it mode 0644 (the collector runs as another user), renames it over
// path and flushes the folder. On Windows (AtomicFileWin32.cpp) path is
// Windows-1252 text, as the command line gives it; the file takes its
// folder's permissions, its data and its new name are written through to the
// disk, a reader that holds the old file open sharing its deletion keeps
// reading it as the new one takes its name, and a replacement refused while
// another program holds the old file is retried for two seconds. On failure the temporary file is removed,
// path is left as it was, and the reason is returned; empty on success.
// An existing path that is not a regular file (a device node, a FIFO, a
// socket, a symlink) is refused and left alone: as root, "--output
// /dev/null" would otherwise replace the host's /dev/null. A folder is
// never replaced by the rename either.
std::string writeFileAtomically(const std::string& path, const std::string& content);

// Why path is not to be replaced (it exists and is neither a regular file
// nor a folder, a link counting as what it is: lstat on Linux; a device
// name, a pipe or a reparse point on Windows); empty when it may be.
std::string refusalOfTarget(const std::string& path);

}  // namespace check
