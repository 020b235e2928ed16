// Readable failure messages for the byte strings the modem tests compare,
// quoted and escaped as tests/support/Shown.h shows bytes.
#pragma once

#include <QtTest>

#include <string>
#include <vector>

#include "tests/support/Shown.h"

namespace modemsimtest {

inline std::string escaped(const std::string& bytes, size_t limit = 400) {
  return "\"" + readableBytes(bytes, limit, '"') + "\"";
}

}  // namespace modemsimtest

namespace QTest {

template <>
inline char* toString(const std::string& bytes) {
  return qstrdup(modemsimtest::escaped(bytes).c_str());
}

template <>
inline char* toString(const std::vector<std::string>& list) {
  std::string out = "{";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + modemsimtest::escaped(list[i], 80);
  return qstrdup((out + "}").c_str());
}

}  // namespace QTest
