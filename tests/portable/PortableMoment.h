#pragma once
// A wall-clock moment given by its local date and time, so that the cases
// mean the same moment in any time zone.
#include <chrono>
#include <ctime>

#include "platform/Clock.h"

inline platform::WallTime localMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}
