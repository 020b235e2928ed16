// The Windows form of the atomic report writer (AtomicFilePosix.cpp is the POSIX
// one; the build picks one of the two). Windows has no rename that ignores
// readers: a file another process holds open without FILE_SHARE_DELETE (Go's
// os.Open, and so windows_exporter's textfile collector, opens files with
// FILE_SHARE_READ | FILE_SHARE_WRITE only) cannot be replaced or renamed
// until it is closed. Such readers hold the file for a moment, so the
// replacement is retried for a short, bounded time; the old report stays as
// it was until the new one is in place.
#include "platform/AtomicFile.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace check {

namespace {

// How long a replacement waits for readers of the old report to let go,
// and how often it tries meanwhile.
constexpr ULONGLONG kReplacePatienceMs = 2000;
constexpr DWORD kReplaceRetryMs = 20;

// The command line reaches kalvoran-check as Windows-1252 text.
std::wstring wideOf(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string messageOf(DWORD code) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length ? std::string(text, length) : std::string("system error");
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message + " (error " + std::to_string(code) + ")";
}

std::string failure(const std::string& what, const std::string& path, DWORD code) {
  return what + " " + path + ": " + messageOf(code);
}

// The full path, in which everything up to the last backslash is the folder.
bool fullPathOf(const std::wstring& path, std::wstring& full) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  full.assign(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return false;
  full.resize(length);
  return full.rfind(L'\\') != std::wstring::npos;
}

// A name beside target that does not end in ".prom" (so the
// collector skips it): ".NAME" + kind + this process's id.
std::wstring temporaryBeside(const std::wstring& target, const wchar_t* kind) {
  const size_t slash = target.rfind(L'\\');
  return target.substr(0, slash + 1) + L"." + target.substr(slash + 1) + kind + std::to_wstring(GetCurrentProcessId());
}

// A new file of such a name, opened for writing and shared with no one.
HANDLE createTemporary(const std::wstring& target, std::wstring& temporary) {
  const std::wstring stem = temporaryBeside(target, L".tmp-") + L"-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = stem + std::to_wstring(attempt);
    const HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// A reader that holds the old file open refuses the replacement with one of
// these (the last three from ReplaceFileW, each leaving both files as they
// were); anything else will not go away by waiting.
bool heldByAReader(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

// Windows will not move a file over one that is open, whatever the
// reader shares. A reader that shares deletion lets the old file step aside
// instead: ReplaceFileW renames it to backup and the new one to target; the
// reader goes on reading the old file whole through its handle, and the
// backup is deleted (for good once that reader lets go). Where the new one
// could not follow, the old one is put back. 0 on success, else the error.
DWORD replaceHeld(const std::wstring& temporary, const std::wstring& target, const std::wstring& backup) {
  DeleteFileW(backup.c_str());
  if (ReplaceFileW(target.c_str(), temporary.c_str(), backup.c_str(),
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
    DeleteFileW(backup.c_str());
    return 0;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  return code;
}

// Moves temporary over target, the file's data and its new name written
// through to the disk before the call returns; while a reader holds target,
// tries again for a bounded time. 0 on success, else the last error.
DWORD replaceWith(const std::wstring& temporary, const std::wstring& target) {
  const std::wstring backup = temporaryBeside(target, L".old-");
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD code = GetLastError();
    if (heldByAReader(code) && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
      code = replaceHeld(temporary, target, backup);
    if (code == 0) return 0;
    if (!heldByAReader(code) || GetTickCount64() - start >= kReplacePatienceMs) return code;
    Sleep(kReplaceRetryMs);
  }
}

// Writes content to the already created temporary file, flushes and closes
// it; empty on success, else the reason.
std::string fillTemporary(HANDLE file, const std::string& content, const std::string& shownName) {
  std::string error;
  if (!writeAll(file, content))
    error = failure("cannot write", shownName, GetLastError());
  else if (!FlushFileBuffers(file))
    error = failure("cannot flush", shownName, GetLastError());
  if (!CloseHandle(file) && error.empty()) error = failure("cannot close", shownName, GetLastError());
  return error;
}

}  // namespace

// A device name (NUL, CON, COM1 open in any folder), a pipe or a link is
// no report, and a folder is none either: Wine's ReplaceFileW would put the
// report in its place.
std::string refusalOfTarget(const std::string& path) {
  const std::wstring name = wideOf(path);
  const DWORD kind = GetFileAttributesW(name.c_str());
  if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return path + " is a folder; it is left as it is";
  const HANDLE existing =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return {};  // not there (or not to be opened: the replace says why)
  const DWORD type = GetFileType(existing);
  CloseHandle(existing);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (type == FILE_TYPE_DISK && !link) return {};
  return path + " is no regular file (a device, pipe or link); it is left as it is";
}

std::string writeFileAtomically(const std::string& path, const std::string& content) {
  if (std::string refusal = refusalOfTarget(path); !refusal.empty()) return refusal;
  std::wstring target;
  if (!fullPathOf(wideOf(path), target)) return failure("cannot resolve", path, GetLastError());
  std::wstring temporary;
  const HANDLE file = createTemporary(target, temporary);
  if (file == INVALID_HANDLE_VALUE) return failure("cannot create a temporary file beside", path, GetLastError());
  std::string error = fillTemporary(file, content, "the temporary file beside " + path);
  if (error.empty()) {
    const DWORD code = replaceWith(temporary, target);
    if (code != 0)
      error = failure("cannot replace", path, code) +
              (heldByAReader(code) ? " (tried for " + std::to_string(kReplacePatienceMs / 1000) +
                                         " s: another program may hold it open)"
                                   : std::string());
  }
  if (!error.empty()) DeleteFileW(temporary.c_str());
  return error;
}

}  // namespace check
