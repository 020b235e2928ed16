// kalvoran-check's readers of what a modem passes on from the network: the
// unsolicited codes and the replies to AT+CMGS, AT+CMGR, AT+CMGL, AT+CNUM
// and AT+CNMI=?. A modem's bytes are outside input; no input may crash a
// reader, and how the bytes arrive in pieces must not change what is read.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/check/replies/NetworkReplies.h"

namespace {

bool isHex(const std::string& text) {
  for (unsigned char c : text)
    if (!std::isxdigit(c)) return false;
  return !text.empty();
}

bool same(const std::vector<check::Unsolicited>& a, const std::vector<check::Unsolicited>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].pdu != b[i].pdu || a[i].storage != b[i].storage || a[i].index != b[i].index)
      return false;
  return true;
}

void checkCodes(const std::vector<check::Unsolicited>& codes) {
  for (const check::Unsolicited& code : codes) {
    const bool carriesPdu = code.kind == check::Unsolicited::StatusReport || code.kind == check::Unsolicited::Message;
    if (carriesPdu) FUZZ_CHECK(isHex(code.pdu) && code.pdu.size() <= 1024);
    if (!carriesPdu) FUZZ_CHECK(code.index >= 0 && code.pdu.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  check::UnsolicitedReader whole;
  const std::vector<check::Unsolicited> codes = whole.feed(bytes);
  checkCodes(codes);
  // Cut at a place the input chooses, and byte by byte for short inputs.
  const size_t cut = size ? data[0] % (size + 1) : 0;
  check::UnsolicitedReader twoPieces;
  std::vector<check::Unsolicited> pieces = twoPieces.feed(bytes.substr(0, cut));
  for (const auto& code : twoPieces.feed(bytes.substr(cut))) pieces.push_back(code);
  FUZZ_CHECK(same(codes, pieces));
  if (size <= 512) {
    check::UnsolicitedReader oneByOne;
    std::vector<check::Unsolicited> single;
    for (char c : bytes)
      for (const auto& code : oneByOne.feed(std::string(1, c))) single.push_back(code);
    FUZZ_CHECK(same(codes, single));
  }

  if (const auto mr = check::messageReferenceOf(bytes)) FUZZ_CHECK(*mr >= 0 && *mr <= 255);
  if (const auto pdu = check::pduOfRead(bytes)) FUZZ_CHECK(isHex(*pdu));
  for (const check::ListedPdu& listed : check::pdusOfList(bytes))
    FUZZ_CHECK(isHex(listed.pdu) && listed.stat >= 0 && listed.stat <= 4 && listed.index >= 0);
  if (const auto number = check::ownNumberOf(bytes)) {
    const size_t digitsFrom = !number->empty() && (*number)[0] == '+' ? 1 : 0;
    FUZZ_CHECK(number->size() > digitsFrom && number->find_first_not_of("0123456789", digitsFrom) == std::string::npos);
  }
  for (check::Routing want : {check::Routing::Reports, check::Routing::Messages}) {
    const check::CnmiChoice choice = check::cnmiFor(bytes, want);
    // Five single digits between commas, or nothing.
    FUZZ_CHECK(choice.settings.empty() || (choice.understood && choice.settings.size() == 9));
  }
  return 0;
}
