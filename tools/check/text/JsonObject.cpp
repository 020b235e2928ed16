/*
 * Builds an object's member text by appending name and value pairs joined with commas, and writes
 * an empty text as JSON null.
 */
#include "tools/check/text/JsonObject.h"

#include "tools/check/text/ByteText.h"

namespace check {

JsonObject& JsonObject::add(const char* name, const std::string& json) {
  if (!FMembers.empty()) FMembers += ", ";
  FMembers += std::string("\"") + name + "\": " + json;
  return *this;
}

std::string jsonStringOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

}  // namespace check
