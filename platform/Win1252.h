#pragma once
// The system holds its texts as 8-bit Windows-1252 strings; Qt holds
// Unicode. These two convert at the window's edge and nowhere else; the
// table itself is platform/Win1252Table.h, which needs no Qt.
#include <QString>
#include <string>

namespace platform {

QString fromWin1252(const std::string& bytes);
// Characters Windows-1252 cannot hold become '?'.
std::string toWin1252(const QString& text);

}  // namespace platform
