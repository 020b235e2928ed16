#pragma once
// kalvoran-check's one door to the window (shell/): a port's hidden window
// and what the check asks of it, the command line's boxes, and the window's
// report of unhandled errors. Everything else of kalvoran-check knows the
// window only through this, so the window's headers reach no further.
#include <functional>
#include <memory>
#include <string>

#include "modem/Outcome.h"
#include "modem/SmsRules.h"
#include "platform/ComPort.h"

class TFRMain;

namespace check {

class WindowLink {
 public:
  // A hidden window on the command line's items, whose port's bytes reach
  // `portTap`; it presses START TEST itself when the items say so.
  WindowLink(const std::string& items, platform::TComPort::TraceHandler portTap);
  ~WindowLink();
  WindowLink(const WindowLink&) = delete;
  WindowLink& operator=(const WindowLink&) = delete;

  bool startedByCommandLine() const;
  // START TEST, as the button's click, an unhandled error reported as the
  // window reports one.
  void pressStartTest();
  // Runs `step` on the calling thread under the same guard.
  void guarded(const std::function<void()>& step);
  // Waits until no worker or test send runs; true when none does.
  bool waitForSequence(int timeoutMs);
  // Interrupted: the exchange in progress ends now, every later one at once.
  void cutExchanges();

  // The boxes' and the AT field's texts; the window's thread only.
  std::string portText() const;
  std::string modelText() const;
  std::string atFieldText() const;
  // What the last START TEST and test send met; any thread.
  modem::TOutcome outcome() const;

  // The window's test send, with its defaults or the caller's choices.
  bool sendSms(const std::string& number, const std::string& text);
  bool sendSms(const std::string& number, const std::string& text, const modem::SubmitChoices& choices);
  // Writes `command` (without its "\r") through the window's exchange, which
  // returns at the first line end or after `timeOutSeconds`.
  void writeCommand(const std::string& command, int timeOutSeconds);

 private:
  std::unique_ptr<TFRMain> FForm;
};

// The port and model boxes' texts that the command line's items set, the
// model raised to upper case as the model box holds it.
struct PlannedBoxes {
  std::string port;
  std::string model;
};
PlannedBoxes boxesOf(const std::string& items);

// Where the window's unhandled errors go; an empty reporter restores the
// window's own.
using UnhandledErrorSink = std::function<void(const std::string& message)>;
void reportUnhandledErrorsTo(UnhandledErrorSink sink);

}  // namespace check
