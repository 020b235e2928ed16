// The network's answers to USSD requests, as the virtual modem plays them:
// the text, written as a device passes it on (as text, GSM 7-bit packed in
// hex as Huawei sticks do, or UCS-2 in hex), after a delay, or a refusal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace modemsim {

enum class UssdCoding { Text, Gsm7Hex, Ucs2 };

struct UssdKnobs {
  std::string reply = "Sisa pulsa Anda Rp 10.000";  // Windows-1252 text
  UssdCoding coding = UssdCoding::Text;
  int delayMs = 500;     // after the request's OK
  bool refused = false;  // the network does not serve USSD: +CUSD: 4
  bool menu = false;     // the answer leaves the session open (m 1)
  // The scheme written on the answer instead of 15 (72 for Ucs2): a
  // mislabelled answer, or one in a scheme of its own.
  std::optional<int> dcs;
  // Lines sent as they are instead of the answer, each framed by CR LF: a
  // release notice and then the answer, a refusal after the OK, any line a
  // recorded network sent.
  std::vector<std::string> lines;
};

// "AT+CUSD=1,"..."" (canonical): a request with a string.
bool isUssdRequest(const std::string& canon);

// The unsolicited +CUSD the network sends in answer, framed. A text answer
// is written in the character set AT+CSCS chose, as 27.007 has it: UCS-2 in
// hex under "UCS2", each septet as two hex digits under "HEX".
std::string ussdAnswer(const UssdKnobs& knobs, const std::string& charset = std::string());

}  // namespace modemsim
