#pragma once
// Byte strings made readable for failure messages: CR and LF as \r and \n,
// other control bytes and bytes above 126 as \xHH.
#include <QByteArray>
#include <string>
#include <vector>

inline QByteArray shown(const std::string& bytes) {
  QByteArray out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 32 || c > 126) out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    else out += char(c);
  }
  return out;
}

// Commands joined by " | ", each shown as above.
inline QByteArray listed(const std::vector<std::string>& commands) {
  QByteArray out;
  for (const auto& c : commands) out += (out.isEmpty() ? "" : " | ") + shown(c);
  return out;
}
