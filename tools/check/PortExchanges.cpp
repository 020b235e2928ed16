#include "tools/check/PortExchanges.h"

#include <QElapsedTimer>

#include "modem/SmsRules.h"
#include "shell/UnhandledError.h"
#include "shell/percobaan.h"
#include "tools/check/InboundSession.h"
#include "tools/check/ReceiveWatch.h"
#include "tools/check/RunBound.h"
#include "tools/check/SimSession.h"
#include "tools/check/UssdSession.h"

namespace check {

namespace {

// The port refused a write (the line went dead; each further write would
// only report it again).
bool portFailed(TFRMain& form) { return !form.Outcome().selfTest.exchangeError.empty(); }
bool mayAsk(const PortLine& line) { return !line.stop && !portFailed(line.form); }

// The --health exchanges, one each, through kalvoran-check's own exchange
// (whole replies, back in step after a time-out), then the SIM's. A stop
// between them, or a port that failed, leaves the rest unanswered.
Health askHealth(const PortLine& line) {
  std::vector<Reply> replies;
  for (const char* command : kHealthCommands) {
    Exchanged reply;
    if (!line.stop && !portFailed(line.form)) reply = line.at.ask(command, kHealthTimeOutSeconds);
    replies.push_back(reply.final || reply.answered ? Reply(reply.bytes) : Reply());
  }
  Health health = parseHealth(replies);
  const std::function<bool()> mayAsk = [&line] { return !line.stop && !portFailed(line.form); };
  askSim(line.at, health, kHealthTimeOutSeconds, mayAsk);
  return health;
}

// The window's own test send, or with --wait-report the send and its proof.
void sendTest(const PortLine& line, const CheckOptions& options, ExchangeFindings& found) {
  const std::string text = options.send->text.value_or(modem::kTestText);
  SendOutcome outcome;
  outcome.number = options.send->number;
  runGuarded(&line.form, [&] {
    if (!options.waitReport) {
      QElapsedTimer clock;
      clock.start();
      outcome.sent = line.form.SendSMS(outcome.number, text);
      outcome.durationMs = clock.elapsed();
      outcome.reason = line.form.Outcome().send.reason;
      return;
    }
    const ReportedSend reported =
        sendAndWaitForReports(line.form, line.at, line.listener, outcome.number, text, *options.waitReport, line.stop);
    outcome.sent = reported.sent;
    outcome.durationMs = reported.durationMs;
    outcome.reason = reported.reason;
    if (reported.sent) found.delivery = reported.delivery;
  });
  found.send = outcome;
}

LoopbackProof loopBack(const PortLine& line, const CheckOptions& options) {
  LoopbackProof proof;
  proof.reason = "the loopback ended in an unhandled error";
  runGuarded(&line.form, [&] {
    proof = runLoopback(line.form, line.at, line.listener, *options.loopback, options.loopbackText,
                        options.loopbackWait, line.stop);
  });
  return proof;
}

}  // namespace

ExchangeFindings runExchanges(const PortLine& line, const CheckOptions& options, const ExchangePlan& plan) {
  ExchangeFindings found;
  if (plan.health) found.health = askHealth(line);
  if (plan.health) found.inbound = askInbound(line.at, kHealthTimeOutSeconds, [&line] { return mayAsk(line); });
  if (plan.ussd && !line.stop)
    found.ussd = askUssd(line.at, *options.ussd, options.balancePattern, kHealthTimeOutSeconds, line.stop);
  if (plan.send && !line.stop) sendTest(line, options, found);
  if (plan.loopback && !line.stop) found.loopback = loopBack(line, options);
  if (plan.receive && !line.stop)
    runGuarded(&line.form, [&] {
      found.receive = watchArrivals(line.at, line.listener, *options.receive, options.showSender, line.stop);
    });
  return found;
}

}  // namespace check
