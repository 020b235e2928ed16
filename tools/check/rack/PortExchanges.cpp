/*
 * Runs a port's exchanges in a fixed order on its exchange thread: health and inbound settings,
 * USSD, the test send, the loopback, the pair, then the arrival watch. Each one runs only when the
 * plan asks for it. The stop flag is checked between them, so an interruption skips every later
 * one. What they find is gathered into one ExchangeFindings, which is returned whole.
 */
#include "tools/check/rack/PortExchanges.h"

#include <QElapsedTimer>

#include "modem/SmsRules.h"
#include "tools/check/rack/PortPairs.h"
#include "tools/check/rack/RunBound.h"
#include "tools/check/session/SimSession.h"
#include "tools/check/session/UssdSession.h"
#include "tools/check/session/InboundSession.h"
#include "tools/check/session/ReceiveWatch.h"

namespace check {

namespace {

// The port refused a write (the line went dead; each further write would
// only report it again).
bool portFailed(WindowLink& window) { return !window.outcome().selfTest.exchangeError.empty(); }
bool mayStillAsk(const PortLine& line) { return !line.stop && !portFailed(line.window); }

// The --health exchanges, one each, through kalvoran-check's own exchange
// (whole replies, back in step after a time-out), then the SIM's. A stop
// between them, or a port that failed, leaves the rest unanswered.
Health askHealth(const PortLine& line) {
  std::vector<Reply> replies;
  // Every health command gets a slot in replies even when it was not asked, so parseHealth sees
  // each one at its fixed place; an unasked one is an empty Reply.
  for (const char* command : kHealthCommands) {
    Exchanged reply;
    if (!line.stop && !portFailed(line.window)) reply = line.at.ask(command, kHealthTimeOutSeconds);
    // The bytes count only when the exchange reached a final result or was answered.
    replies.push_back(reply.final || reply.answered ? Reply(reply.bytes) : Reply());
  }
  Health health = parseHealth(replies);
  // The SIM part receives the same test as a callable, so it can ask it before its own exchanges.
  const std::function<bool()> mayAsk = [&line] { return !line.stop && !portFailed(line.window); };
  askSim(line.at, health, kHealthTimeOutSeconds, mayAsk);
  return health;
}

// The window's own test send, or with --wait-report the send and its proof.
void sendTest(const PortLine& line, const CheckOptions& options, ExchangeFindings& found) {
  // Without a given text, the default test text is sent.
  const std::string text = options.send->text.value_or(modem::kTestText);
  SendOutcome outcome;
  outcome.number = options.send->number;
  line.window.guarded([&] {
    // Without --wait-report, only the window's own send is timed here; with it,
    // sendAndWaitForReports times the send and waits for its proof.
    if (!options.waitReport) {
      QElapsedTimer clock;
      clock.start();
      outcome.sent = line.window.sendSms(outcome.number, text);
      outcome.durationMs = clock.elapsed();
      outcome.reason = line.window.outcome().send.reason;
      return;
    }
    const ReportedSend reported = sendAndWaitForReports(line.window, line.at, line.listener, outcome.number, text,
                                                        *options.waitReport, line.stop);
    outcome.sent = reported.sent;
    outcome.durationMs = reported.durationMs;
    outcome.reason = reported.reason;
    // Delivery is kept only for a send that went out.
    if (reported.sent) found.delivery = reported.delivery;
  });
  found.send = outcome;
}

LoopbackProof loopBack(const PortLine& line, const CheckOptions& options) {
  LoopbackProof proof;
  // This reason stands only when guarded returns without its body having assigned the proof.
  proof.reason = "the loopback ended in an unhandled error";
  line.window.guarded([&] {
    proof = runLoopback(line.window, line.at, line.listener, *options.loopback, options.loopbackText,
                        options.loopbackWait, line.stop);
  });
  return proof;
}

}  // namespace

ExchangeFindings runExchanges(const PortLine& line, const CheckOptions& options, const ExchangePlan& plan) {
  ExchangeFindings found;
  if (plan.health) found.health = askHealth(line);
  // Inbound goes with --health, after the health and SIM exchanges, and it asks mayStillAsk before
  // going on.
  if (plan.health) found.inbound = askInbound(line.at, kHealthTimeOutSeconds, [&line] { return mayStillAsk(line); });
  // From here on only stop is checked; the port-failed test belongs to the health steps alone.
  if (plan.ussd && !line.stop)
    found.ussd = askUssd(line.at, *options.ussd, options.balancePattern, kHealthTimeOutSeconds, line.stop);
  if (plan.send && !line.stop) sendTest(line, options, found);
  if (plan.loopback && !line.stop) found.loopback = loopBack(line, options);
  // Without a board, the pair step is skipped even when planned.
  if (plan.pair && line.pairs && !line.stop) line.window.guarded([&] { runPair(line, options.loopbackWait, found); });
  if (plan.receive && !line.stop)
    line.window.guarded([&] {
      found.receive = watchArrivals(line.at, line.listener, *options.receive, options.showSender, line.stop);
    });
  return found;
}

}  // namespace check
