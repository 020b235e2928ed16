/*
 * Formats a wall-clock time as the local short date and the local long time. Each function first
 * breaks the time into local calendar parts with the platform's reentrant localtime call. On
 * Windows those parts become a SYSTEMTIME passed to the user locale's date or time formatter;
 * elsewhere they go to strftime with %x or %X.
 */
#include "platform/LocalDateTime.h"

#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

std::tm localParts(WallTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &secs);
#else
  localtime_r(&secs, &parts);
#endif
  return parts;
}

#ifdef _WIN32
SYSTEMTIME systemTime(const std::tm& p) {
  SYSTEMTIME st{};
  // tm counts years from 1900 and months from 0, while SYSTEMTIME uses the calendar year and
  // months from 1.
  st.wYear = static_cast<WORD>(p.tm_year + 1900);
  st.wMonth = static_cast<WORD>(p.tm_mon + 1);
  st.wDay = static_cast<WORD>(p.tm_mday);
  st.wDayOfWeek = static_cast<WORD>(p.tm_wday);
  st.wHour = static_cast<WORD>(p.tm_hour);
  st.wMinute = static_cast<WORD>(p.tm_min);
  st.wSecond = static_cast<WORD>(p.tm_sec);
  return st;
}
#else
std::string format(const std::tm& parts, const char* pattern) {
  char text[128];
  // strftime returns 0 when the text would not fit in 128 bytes, which yields an empty string.
  const size_t n = std::strftime(text, sizeof text, pattern, &parts);
  return std::string(text, n);
}
#endif

}  // namespace

std::string shortDate(WallTime t) {
  const std::tm parts = localParts(t);
#ifdef _WIN32
  const SYSTEMTIME st = systemTime(parts);
  char text[128];
  const int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, text, sizeof text);
  // n counts the terminating null, so n - 1 characters are kept; 0 means failure and gives an
  // empty string.
  return n > 0 ? std::string(text, n - 1) : std::string();
#else
  return format(parts, "%x");
#endif
}

std::string longTime(WallTime t) {
  const std::tm parts = localParts(t);
#ifdef _WIN32
  const SYSTEMTIME st = systemTime(parts);
  char text[128];
  const int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, text, sizeof text);
  return n > 0 ? std::string(text, n - 1) : std::string();
#else
  return format(parts, "%X");
#endif
}

}  // namespace platform
