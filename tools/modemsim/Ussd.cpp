/*
 * Builds the framed +CUSD result code that answers a USSD request, from the knobs and the AT+CSCS
 * character set. Helpers write the reply text as UCS-2 hex, as packed GSM 7-bit hex or as one hex
 * pair per septet.
 */
#include "tools/modemsim/Ussd.h"

#include "datamodule/pdu/Gsm7.h"
#include "datamodule/pdu/Pdu.h"
#include "platform/Win1252Table.h"

#include <cstdio>

namespace modemsim {

namespace {

std::string ucs2Hex(const std::string& text) {
  std::string out;
  char unit[8];
  for (char16_t c : platform::win1252ToUtf16(text)) {
    // Each UTF-16 unit becomes four upper-case hex digits; 'A' gives 0041.
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

// The septets packed; seven spare bits at the end carry a CR, as 23.038
// asks for USSD, so the last septet is not read as "@".
std::string packedHex(const std::string& text) {
  std::string codes = pdu::TextToGsm7(text);
  // Seven septets fill 49 bits, leaving seven spare bits in the seventh octet. The added CR fills
  // them, making 56 bits, which is still seven octets; counts of 15, 23 and so on work the same
  // way.
  if (codes.size() % 8 == 7) codes += '\r';
  return pdu::PackSeptets(codes);
}

}  // namespace

bool isUssdRequest(const std::string& canon) { return canon.compare(0, 11, "AT+CUSD=1,\"") == 0; }

std::string septetsHex(const std::string& text) {
  std::string out;
  char pair[4];
  for (unsigned char code : pdu::TextToGsm7(text)) {
    std::snprintf(pair, sizeof pair, "%02X", code);
    out += pair;
  }
  return out;
}

std::string ussdAnswer(const UssdKnobs& knobs, const std::string& charset) {
  // A refusal comes first, then raw lines, and only then the encoded answer.
  if (knobs.refused) return "\r\n+CUSD: 4\r\n";
  if (!knobs.lines.empty()) {
    std::string out;
    for (const std::string& line : knobs.lines) out += "\r\n" + line + "\r\n";
    return out;
  }
  const int m = knobs.menu ? 1 : 0;
  std::string str = knobs.reply;
  // 15 unless the coding is Ucs2, which uses 72; the dcs knob overrides either. Gsm7Hex ignores
  // the charset, and Text under any other charset goes out as written.
  int dcs = 15;
  if (knobs.coding == UssdCoding::Gsm7Hex) str = packedHex(knobs.reply);
  if (knobs.coding == UssdCoding::Text && charset == "UCS2") str = ucs2Hex(knobs.reply);
  if (knobs.coding == UssdCoding::Text && charset == "HEX") str = septetsHex(knobs.reply);
  if (knobs.coding == UssdCoding::Ucs2) {
    str = ucs2Hex(knobs.reply);
    dcs = 72;
  }
  return "\r\n+CUSD: " + std::to_string(m) + ",\"" + str + "\"," + std::to_string(knobs.dcs.value_or(dcs)) + "\r\n";
}

}  // namespace modemsim
