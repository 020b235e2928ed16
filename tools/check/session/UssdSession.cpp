/*
 * Runs one USSD request over an AtExchanger: it queries the character set, sends the request and
 * waits for the network's +CUSD line, and ends the session when the answer leaves a menu open.
 * readUssd turns what came back into the result.
 */
#include "tools/check/session/UssdSession.h"

namespace check {

namespace {

// The bytes count as a reply only once a final result code or an answer has arrived.
std::optional<std::string> replyOf(const Exchanged& exchanged) {
  if (!exchanged.final && !exchanged.answered) return std::nullopt;
  return exchanged.bytes;
}

std::optional<std::string> finalLineOf(const Exchanged& exchanged) {
  if (!exchanged.final) return std::nullopt;
  // Rebuilds the final line from its parts. With no code, the line is OK for Ok and ERROR for any
  // other kind.
  if (exchanged.final->code.empty()) return exchanged.final->kind == at::Final::Ok ? "OK" : "ERROR";
  const char* head = exchanged.final->kind == at::Final::CmsError ? "+CMS ERROR: " : "+CME ERROR: ";
  return head + exchanged.final->code;
}

}  // namespace

UssdResult askUssd(AtExchanger& at, const std::string& code, const std::optional<std::string>& balancePattern,
                   int exchangeTimeOutSeconds, const std::atomic<bool>& stop) {
  if (stop || !isSafeUssdCode(code)) return readUssd(code, false, "", std::nullopt, "", balancePattern);
  const std::string charset = charsetOf(replyOf(at.ask(kCharsetQuery, exchangeTimeOutSeconds)));
  const auto answered = [](const std::string& bytes) { return cusdLineIn(bytes).has_value(); };
  const Exchanged request = at.askThenAwait(ussdRequest(code), kUssdWaitSeconds, answered);
  UssdResult result = readUssd(code, request.sent, request.bytes, finalLineOf(request), charset, balancePattern);
  if (result.status == UssdStatus::Menu && !stop) {
    const Exchanged end = at.ask(kUssdEndSession, exchangeTimeOutSeconds);
    const bool ended = end.final && end.final->kind == at::Final::Ok;
    result.reason = ended ? "session ended (AT+CUSD=2)" : "the session end (AT+CUSD=2) was not taken";
  }
  return result;
}

}  // namespace check
