#include "tools/check/CheckRun.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "datamodule/umodul.h"
#include "modem/SmsRules.h"
#include "shell/ControlText.h"
#include "shell/UnhandledError.h"
#include "shell/percobaan.h"
#include "tools/check/ByteText.h"
#include "tools/check/CheckReport.h"
#include "tools/check/Watchdog.h"

namespace check {

namespace {

void writeOut(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Trace lines reach standard error from the worker, the port's event thread
// and this one; the lock keeps lines whole and their times in order.
class ConversationTrace {
 public:
  explicit ConversationTrace(std::chrono::steady_clock::time_point started) : FStarted(started) {}

  void record(bool outgoing, const std::string& bytes) {
    std::lock_guard<std::mutex> hold(FLock);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStarted).count();
    writeOut(stderr, traceLine(static_cast<long long>(ms), outgoing, bytes));
  }

 private:
  std::mutex FLock;
  const std::chrono::steady_clock::time_point FStarted;
};

// The general error report, headless: the message goes to standard error
// instead of a message box, and the run counts as not tested.
class UnhandledErrors {
 public:
  UnhandledErrors() {
    setUnhandledErrorReporter([this](const std::string& message) {
      std::lock_guard<std::mutex> hold(FLock);
      FSeen = true;
      writeOut(stderr, "kalvoran-check: unhandled error: " + displayText(message) + "\n");
    });
  }
  ~UnhandledErrors() { setUnhandledErrorReporter({}); }

  bool seen() {
    std::lock_guard<std::mutex> hold(FLock);
    return FSeen;
  }

 private:
  std::mutex FLock;
  bool FSeen = false;
};

std::string didNotEnd() { return "the self-test did not end within " + std::to_string(kLongestRunMs / 1000) + " s"; }

}  // namespace

int runCheck(const CheckOptions& options, std::chrono::steady_clock::time_point started) {
  UnhandledErrors errors;
  ConversationTrace trace(started);
  if (!dtModul) dtModul = new TdtModul(qApp);

  QElapsedTimer clock;
  clock.start();
  // The window reads the items as the program's first argument and, with
  // three or more, presses START TEST itself before it returns.
  if (options.trace)
    platform::TComPort::SetTraceForNewPorts(
        [&trace](bool outgoing, const std::string& bytes) { trace.record(outgoing, bytes); });
  auto form = std::make_unique<TFRMain>(options.items);
  FRMain = form.get();
  if (!form->StartedByCommandLine()) runGuarded(form.get(), [&] { form->Button1Click(); });

  SelfTest run;
  run.portText = textOf(form->cport);
  run.modelText = textOf(form->cmodem);
  {
    const SelfTest unfinished = [&] {
      SelfTest late = run;
      late.ended = false;
      late.durationMs = kLongestRunMs + kWatchdogGraceMs;
      late.reason = didNotEnd();
      return late;
    }();
    // The window's thread may be too swamped to notice its own bound: then
    // this one reports the run as not ended and ends the process.
    Watchdog bound(kLongestRunMs + kWatchdogGraceMs, [&options, unfinished] {
      writeOut(stderr, "kalvoran-check: " + didNotEnd() + "\n");
      writeOut(stdout, options.json ? jsonReport(unfinished, std::string(), std::nullopt)
                                    : textReport(unfinished, std::string(), std::nullopt, bool(options.send)));
      std::_Exit(kModemUnusable);
    });
    run.ended = form->WaitForSequence(kLongestRunMs);
  }
  run.durationMs = clock.elapsed();
  run.portText = textOf(form->cport);
  run.modelText = textOf(form->cmodem);
  const modem::TOutcome outcome = form->Outcome();
  run.failure = outcome.selfTest.failure;
  std::copy(std::begin(outcome.verdicts), std::end(outcome.verdicts), std::begin(run.verdicts));
  run.unhandledError = errors.seen();
  run.reason = run.ended ? outcome.selfTest.reason : didNotEnd();
  if (!run.ended) writeOut(stderr, "kalvoran-check: " + didNotEnd() + "\n");

  ExitStatus status = statusOf(run);
  std::optional<SendOutcome> send;
  if (options.send && status == kAllSucceeded) {
    // On this thread, on the port the self-test left open.
    const std::string text = options.send->text.value_or(modem::kTestText);
    SendOutcome outcome;
    outcome.number = options.send->number;
    clock.restart();
    runGuarded(form.get(), [&] { outcome.sent = form->SendSMS(options.send->number, text); });
    QCoreApplication::processEvents();
    outcome.durationMs = clock.elapsed();
    outcome.reason = form->Outcome().send.reason;
    send = outcome;
    if (!outcome.sent) status = kSendFailed;
  }
  const std::string finalAtField = textOf(form->sat);
  writeOut(stdout, options.json ? jsonReport(run, finalAtField, send)
                                : textReport(run, finalAtField, send, options.send && !send));

  // The window first: its port may still raise trace calls while it closes.
  form.reset();
  FRMain = nullptr;
  platform::TComPort::SetTraceForNewPorts({});
  return status;
}

}  // namespace check
