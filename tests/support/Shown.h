#pragma once
// Byte strings made readable for failure messages: CR and LF as \r and \n,
// a backslash doubled, other control bytes and bytes above 126 as \xHH.
#include <QByteArray>
#include <string>
#include <vector>

// At most `limit` bytes, then the whole size. `quote` is escaped too when
// given, for a text shown between quotes.
inline std::string readableBytes(const std::string& bytes, size_t limit = std::string::npos, char quote = 0) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\' || (quote && c == static_cast<unsigned char>(quote)))
      out += std::string("\\") + char(c);
    else if (c < 32 || c > 126)
      out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    else
      out += char(c);
  }
  if (bytes.size() > limit) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

inline QByteArray shown(const std::string& bytes) {
  const std::string text = readableBytes(bytes);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Commands joined by " | ", each shown as above.
inline QByteArray listed(const std::vector<std::string>& commands) {
  QByteArray out;
  for (const auto& c : commands) out += (out.isEmpty() ? "" : " | ") + shown(c);
  return out;
}
