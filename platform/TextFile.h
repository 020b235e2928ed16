#pragma once
// The two file operations the diagnostic log needs. Neither ever truncates
// an existing file.
#include <string>

namespace platform {

// Appends `bytes` to the file `name` if it exists; false if it does not or
// the write fails.
bool appendToExistingFile(const std::string& name, const std::string& bytes);
// Creates `name` holding `bytes`; false if it exists already or cannot be made.
bool createNewFile(const std::string& name, const std::string& bytes);

}  // namespace platform
