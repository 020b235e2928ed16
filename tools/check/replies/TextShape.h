#pragma once
// Whether a decoded text reads as text: the share of its characters that are
// letters of a script, digits, blanks, line ends and the punctuation operators
// write. A text decoded by the wrong coding (UCS-2 hex read as septets,
// septets read as UCS-2) is mostly control characters, symbols and unassigned
// code points. Pure.
#include <string>

namespace check {

// 0 to 1; 1 for an empty text.
double readableShare(const std::string& utf8);
// The share of ASCII letters, digits, blanks, line ends and common
// punctuation alone: what a text in the GSM 7-bit alphabet is mostly made of,
// and what UCS-2 hex read as septets (mostly "@", "Δ", "è") is not.
double plainShare(const std::string& utf8);
// Below this share a decoded text is garbage: no balance is read from it, and
// another decoding of the same bytes that reaches kReadable is used instead.
constexpr double kGarbled = 0.6;
constexpr double kReadable = 0.9;

}  // namespace check
