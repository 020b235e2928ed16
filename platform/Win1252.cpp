#include "platform/Win1252.h"

#include "platform/Win1252Table.h"

namespace platform {

QString fromWin1252(const std::string& bytes) { return QString::fromStdU16String(win1252ToUtf16(bytes)); }

std::string toWin1252(const QString& text) { return utf16ToWin1252(text.toStdU16String()); }

}  // namespace platform
