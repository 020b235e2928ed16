#pragma once
// The two file operations the diagnostic log needs. Neither ever truncates
// an existing file below what it held, follows a link, or waits: only a
// regular file is written to, and a device, a FIFO or a link of that name
// makes the operation fail at once.
#include <cstddef>
#include <string>

namespace platform {

// Appends `bytes` to the regular file `name` if it exists, in one write; a
// write that lands only in part is cut back off, so the file never holds a
// torn entry. False if the file does not exist or is no regular file, or
// the write fails.
bool appendToExistingFile(const std::string& name, const std::string& bytes);
// Creates `name` holding `bytes`, on the same terms; false if it exists
// already (a link or a FIFO included) or cannot be made.
bool createNewFile(const std::string& name, const std::string& bytes);

// The system's write call, replaceable by a test that needs a short write.
using WriteCall = long long (*)(int fd, const char* data, size_t n);
void setWriteCallForTest(WriteCall call);  // nullptr: the system's own

}  // namespace platform
