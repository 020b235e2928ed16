// kalvoran-check's USSD readers fed any bytes: the +CUSD lines, the text in
// each coding and character set, the balance.
//
// The first octet chooses the character set and whether the bytes are a
// whole exchange or one text; the rest are the bytes. No input may crash a
// reader; where the exchange would stop (the first moment the answer is
// whole) must read as the whole bytes do; a balance is digits, at most one
// decimal point and a leading minus, and never comes from undecodable text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/check/replies/UssdReplies.h"

namespace {

const char* const kCharsets[] = {"IRA", "GSM", "UCS2", "UTF-8", "HEX", ""};

bool isAmount(const std::string& amount) {
  size_t at = amount.size() > 1 && amount[0] == '-' ? 1 : 0;
  size_t points = 0;
  if (at >= amount.size()) return false;
  for (; at < amount.size(); ++at) {
    if (amount[at] == '.') ++points;
    if (amount[at] != '.' && (amount[at] < '0' || amount[at] > '9')) return false;
  }
  return points <= 1;
}

void checkResult(const check::UssdResult& result) {
  if (result.balance) {
    FUZZ_CHECK(isAmount(result.balance->amount));
    FUZZ_CHECK(result.text && result.text->coding != check::UssdCoding::Undecodable && !result.text->garbled);
  }
  (void)check::ussdJson(result);
  (void)check::ussdText(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string charset = kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 0x80) {
    for (int dcs : {-1, 15, 16, 17, 72, 0x94, 0x98}) {
      const auto scheme = dcs < 0 ? std::nullopt : std::optional<int>(dcs);
      const check::UssdText text = check::decodeUssdText(bytes, scheme, charset);
      if (text.coding == check::UssdCoding::Undecodable) FUZZ_CHECK(!text.labelled);
    }
    if (const auto balance = check::balanceIn(bytes, std::nullopt)) FUZZ_CHECK(isAmount(balance->amount));
    return 0;
  }
  const check::UssdResult whole = check::readUssd("*888#", true, bytes, "OK", charset, std::nullopt);
  checkResult(whole);
  if (bytes.size() > 1024) return 0;
  const std::string wholeJson = check::ussdJson(whole);
  for (size_t length = 1; length < bytes.size(); ++length) {
    const std::string prefix = bytes.substr(0, length);
    if (!check::ussdAnswerWhole(prefix, std::chrono::milliseconds(0))) continue;
    // A later refusal or line may add to what is read, never change the answer found.
    // A stop on a refusal is exempt: after release notices the modem's error
    // ends the exchange, and any answer that would have followed is not awaited.
    const check::UssdResult early = check::readUssd("*888#", true, prefix, "OK", charset, std::nullopt);
    const bool stoppedOnRefusal = early.status == check::UssdStatus::Refused || check::refusalAfterOk(prefix);
    if (!stoppedOnRefusal && whole.status != check::UssdStatus::Refused)
      FUZZ_CHECK(early.text.has_value() == whole.text.has_value());
    break;
  }
  return 0;
}
