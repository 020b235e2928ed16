/*
 * Forwards each request to the one hidden TFRMain it owns, so callers reach the window only
 * through these members. The destructor is defined here, where TFRMain is a complete type, because
 * unique_ptr needs one to destroy it.
 */
#include "tools/check/session/WindowLink.h"

#include "datamodule/umodul.h"
#include "shell/CommandLine.h"
#include "shell/ControlText.h"
#include "shell/UnhandledError.h"
#include "shell/percobaan.h"

namespace check {

WindowLink::WindowLink(const std::string& items, platform::TComPort::TraceHandler portTap)
    : FForm(std::make_unique<TFRMain>(items, std::move(portTap))) {}

WindowLink::~WindowLink() = default;

bool WindowLink::startedByCommandLine() const { return FForm->StartedByCommandLine(); }

void WindowLink::pressStartTest() {
  guarded([this] { FForm->Button1Click(); });
}

// pressStartTest also goes through here, so both report an unhandled error through runGuarded with
// this form.
void WindowLink::guarded(const std::function<void()>& step) { runGuarded(FForm.get(), step); }

bool WindowLink::waitForSequence(int timeoutMs) { return FForm->WaitForSequence(timeoutMs); }

void WindowLink::cutExchanges() { FForm->CutExchanges(); }

std::string WindowLink::portText() const { return textOf(FForm->cport); }

std::string WindowLink::modelText() const { return textOf(FForm->cmodem); }

std::string WindowLink::atFieldText() const { return textOf(FForm->sat); }

modem::TOutcome WindowLink::outcome() const { return FForm->Outcome(); }

bool WindowLink::sendSms(const std::string& number, const std::string& text) { return FForm->SendSMS(number, text); }

bool WindowLink::sendSms(const std::string& number, const std::string& text, const modem::SubmitChoices& choices) {
  return FForm->SendSMS(number, text, choices);
}

// The command gets its "\r" here, and the window's first reply line is discarded.
void WindowLink::writeCommand(const std::string& command, int timeOutSeconds) {
  std::string firstLine;
  FForm->SendATCommand(command + "\r", timeOutSeconds, "\r", "\n", firstLine);
}

// Applies the items to the data module and to a SettingsTexts, then returns only the port and
// model texts from the latter.
PlannedBoxes boxesOf(const std::string& items) {
  SettingsTexts boxes;
  applyCommandLine(*dtModul, items, boxes);
  return PlannedBoxes{boxes.port, modelInUpperCase(boxes.model)};
}

void reportUnhandledErrorsTo(UnhandledErrorSink sink) { setUnhandledErrorReporter(std::move(sink)); }

}  // namespace check
