// Readable failure messages for the byte strings the modem tests compare:
// control bytes and bytes above 127 are shown escaped.
#pragma once

#include <QtTest>

#include <string>
#include <vector>

namespace modemsimtest {

inline std::string escaped(const std::string& bytes, size_t limit = 400)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 32 || c > 126)
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else
            out += static_cast<char>(c);
    }
    if (bytes.size() > limit)
        out += "...(" + std::to_string(bytes.size()) + " bytes)";
    return out + "\"";
}

} // namespace modemsimtest

namespace QTest {

template <>
inline char* toString(const std::string& bytes)
{
    return qstrdup(modemsimtest::escaped(bytes).c_str());
}

template <>
inline char* toString(const std::vector<std::string>& list)
{
    std::string out = "{";
    for (size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + modemsimtest::escaped(list[i], 80);
    return qstrdup((out + "}").c_str());
}

} // namespace QTest
