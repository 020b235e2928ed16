// The log's date and time: the user's short date and long time formats. On
// Windows they come from GetDateFormatA and GetTimeFormatA; the cases expect
// Wine's default regional settings, English (United States). Elsewhere they
// come from LC_TIME, here the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "PortableMoment.h"
#include "platform/LocalDateTime.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct DateTimeCase {
  int year, month, day, hour, minute, second;
  const char* windowsDate;
  const char* windowsTime;
  const char* cDate;
  const char* cTime;
};

// Mornings and evenings (12-hour clock on Windows), one- and two-digit
// months, days and hours, midnight and noon, and a leap day.
const DateTimeCase kCases[] = {
    {2026, 12, 16, 7, 5, 9, "12/16/2026", "7:05:09 AM", "12/16/26", "07:05:09"},
    {2027, 1, 2, 23, 59, 59, "1/2/2027", "11:59:59 PM", "01/02/27", "23:59:59"},
    {2028, 2, 29, 0, 0, 0, "2/29/2028", "12:00:00 AM", "02/29/28", "00:00:00"},
    {2009, 10, 31, 12, 30, 1, "10/31/2009", "12:30:01 PM", "10/31/09", "12:30:01"},
};

class LocalDateTime : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // The expected texts are those of English (United States).
    ASSERT_EQ(GetUserDefaultLCID(), 0x0409u) << "the cases expect Wine's default locale, en-US";
#else
    std::setlocale(LC_TIME, "C");
#endif
  }
};

TEST_F(LocalDateTime, ShortDateAndLongTimeOfTheUsersSettings) {
  for (const DateTimeCase& c : kCases) {
    const auto t = localMoment(c.year, c.month, c.day, c.hour, c.minute, c.second);
    SCOPED_TRACE(c.cDate + std::string(" ") + c.cTime);
#ifdef _WIN32
    EXPECT_EQ(platform::shortDate(t), c.windowsDate);
    EXPECT_EQ(platform::longTime(t), c.windowsTime);
#else
    EXPECT_EQ(platform::shortDate(t), c.cDate);
    EXPECT_EQ(platform::longTime(t), c.cTime);
#endif
  }
}

}  // namespace
