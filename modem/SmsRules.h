#pragma once
// The clean-up and checks of the test send, apart from the port.
#include <optional>
#include <string>

namespace modem {

// Blanks removed first, then every "+62" from the left becomes "0".
std::string cleanNumber(const std::string& number);
// True when every character is a digit 0 to 9 (the empty number passes).
bool isDigitsOnly(const std::string& number);
// Each character other than a digit, once, in the order they first occur.
std::string nonDigits(const std::string& number);
// Every CR LF becomes a single CR.
std::string cleanText(const std::string& text);
// A concatenation reference from 1 to 79, from a freshly seeded generator.
int drawReference();
// What a send other than the window's own may choose: its concatenation
// reference (nothing: drawReference) and whether the network is asked for
// a status report. The defaults are the window's test send.
struct SubmitChoices {
  std::optional<int> reference;
  bool reportRequested = true;
};
// The PDU (service-centre field first) with its TP-SRR bit, bit 5 of the
// first octet, cleared; a PDU too short to hold it comes back as it is.
std::string withoutReportRequest(const std::string& pduHex);
// The TPDU length AT+CMGS announces: the octets after the leading "00".
int tpduLength(const std::string& pduHex);

// The fixed values of the test-send command.
extern const char* const kTestNumber;
extern const char* const kTestText;

}  // namespace modem
