#pragma once
// kalvoran-check's JSON objects, written member by member in the order a
// reader expects them: {"name": value, "name": value}. The values are JSON
// already (jsonString, a number, another object's text).
#include <string>

namespace check {

class JsonObject {
 public:
  // Appends one member.
  JsonObject& add(const char* name, const std::string& json);
  // Appends one member when `present`.
  JsonObject& addIf(bool present, const char* name, const std::string& json) {
    return present ? add(name, json) : *this;
  }
  // The object, braces included.
  std::string text() const { return "{" + FMembers + "}"; }

 private:
  std::string FMembers;
};

// The JSON literals of a flag and of a text that may be empty (null).
inline std::string jsonBool(bool on) { return on ? "true" : "false"; }
std::string jsonStringOrNull(const std::string& text);

}  // namespace check
