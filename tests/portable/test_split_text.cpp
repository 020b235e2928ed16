// SplitText as the command line and the replies use it, on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodule/SplitText.h"

namespace {

struct SplitCase {
  std::string text;
  std::string delimiter;
  std::vector<std::string> pieces;
};

const SplitCase kCases[] = {
    {"com=4#baudrate=115200#handshake=2#modem=WAVECOM",
     "#",
     {"com=4", "baudrate=115200", "handshake=2", "modem=WAVECOM"}},
    {"com=7##modem=SIEMENS#", "#", {"com=7", "", "modem=SIEMENS"}},
    {"\r\nOK\r\n", "\r\n", {"", "OK"}},
    {std::string("a\0\xe9#\x80", 5), "#", {std::string("a\0\xe9", 3), "\x80"}},
    {"abc", "", {"abc"}},
    {"", "#", {}},
};

TEST(SplitText, PiecesAndCount) {
  for (const SplitCase& c : kCases) {
    int count = -1;
    EXPECT_EQ(datamodule::SplitText(c.text, c.delimiter, count), c.pieces) << c.text;
    EXPECT_EQ(count, static_cast<int>(c.pieces.size())) << c.text;
  }
}

}  // namespace
