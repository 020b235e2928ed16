/*
 * Escapes bytes for three readers: terminal text (Windows-1252 shown as UTF-8), trace lines (ASCII
 * only, high bytes as \xHH) and JSON strings. All of them share controlEscape, and each doubles a
 * backslash before any other check, so an escape never reads like a literal backslash.
 */
#include "tools/check/text/ByteText.h"

#include <cstdio>

#include "platform/Win1252Table.h"
#include "tools/check/text/Utf8Text.h"

namespace check {

namespace {

std::string hexEscape(unsigned char byte) {
  // Five chars hold the backslash, the x, two hex digits and the terminating zero. A byte never
  // needs more than two digits.
  char out[5];
  std::snprintf(out, sizeof out, "\\x%02X", byte);
  return out;
}

// The escape of a control byte; empty for any other byte.
std::string controlEscape(unsigned char byte) {
  switch (byte) {
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\0':
      return "\\0";
    case 26:
      return "\\z";
    default:
      break;
  }
  // Any other C0 byte, or DEL, falls through to hex; tab (9), for example, becomes \x09.
  if (byte < 32 || byte == 127) return hexEscape(byte);
  return std::string();
}

// One byte above 127 as the text reads it; nothing when Windows-1252 leaves
// it undefined (it then maps to a C1 control).
// The character in UTF-8.
std::string highCharacter(unsigned char byte) {
  const char16_t code = platform::win1252ToUnicode(byte);
  if (code >= 0x80 && code <= 0x9F) return std::string();
  std::string character;
  appendUtf8(character, code);
  return character;
}

}  // namespace

std::string displayText(const std::string& fieldText) {
  std::string text = fieldText;
  // Only one CR LF is removed: "OK\r\n\r\n" keeps one pair and is shown as OK\r\n.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  std::string out;
  for (unsigned char byte : text) {
    if (byte == '\\') {
      out += "\\\\";
    } else if (const std::string escape = controlEscape(byte); !escape.empty()) {
      out += escape;
    } else if (byte < 128) {
      out += static_cast<char>(byte);
    } else if (const std::string character = highCharacter(byte); !character.empty()) {
      out += character;
    } else {
      out += hexEscape(byte);
    }
  }
  return out;
}

std::string traceBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '"') {
      out += "\\\"";
    } else if (const std::string escape = controlEscape(byte); !escape.empty()) {
      out += escape;
    } else if (byte > 126) {
      out += hexEscape(byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string traceLine(long long msSinceStart, bool outgoing, const std::string& bytes) {
  char head[40];
  // The count is right-aligned in seven columns, so 250 ms on a read gives "    250 ms RX"
  // followed by the opening quote.
  std::snprintf(head, sizeof head, "%7lld ms %s \"", msSinceStart, outgoing ? "TX" : "RX");
  return head + traceBytes(bytes) + "\"\n";
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char byte : text) {
    char unicodeEscape[8];
    switch (byte) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (byte < 32 || byte == 127) {
      std::snprintf(unicodeEscape, sizeof unicodeEscape, "\\u%04X", byte);
      out += unicodeEscape;
    } else if (byte < 128) {
      out += static_cast<char>(byte);
    } else if (const std::string character = highCharacter(byte); !character.empty()) {
      out += character;
    } else {
      std::snprintf(unicodeEscape, sizeof unicodeEscape, "\\u%04X", byte);  // the C1 control it maps to
      out += unicodeEscape;
    }
  }
  return out + "\"";
}

}  // namespace check
