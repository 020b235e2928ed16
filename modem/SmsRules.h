#pragma once
// The clean-up and checks of the test send, apart from the port.
#include <string>

namespace modem {

// Blanks removed first, then every "+62" from the left becomes "0".
std::string cleanNumber(const std::string& number);
// True when every character is a digit 0 to 9 (the empty number passes).
bool isDigitsOnly(const std::string& number);
// Each character other than a digit, once, in the order they first occur.
std::string nonDigits(const std::string& number);
// The destination address field holds at most this many digits; its
// length octet would be wrong for more.
constexpr size_t kMaxNumberDigits = 20;
// Every CR LF becomes a single CR.
std::string cleanText(const std::string& text);
// A concatenation reference from 1 to 79, from a freshly seeded generator.
int drawReference();
// The TPDU length AT+CMGS announces: the octets after the leading "00".
int tpduLength(const std::string& pduHex);

// The fixed values of the test-send command.
extern const char* const kTestNumber;
extern const char* const kTestText;

}  // namespace modem
