// The worker: echo off, the model's set-up, the three tests.
#include <QLabel>
#include <QPlainTextEdit>

#include "modem/ProtocolTexts.h"
#include "modem/WorkerRules.h"
#include "platform/Clock.h"
#include "platform/ThreadSanitizer.h"
#include "shell/percobaan.h"

namespace {
using modem::texts::kErrorMarker;
using modem::texts::kOkMarker;
}  // namespace

TMyThread::TMyThread(TFRMain* form, std::string portText, std::string modelText)
    : FForm(form), FPortText(std::move(portText)), FModelText(std::move(modelText)) {}

void TMyThread::run() {
  FForm->SetMemoText(FForm->msaldo, "port=" + FPortText);
  if (EchoOff()) {
    SetUpModel();
    RunTests();
    FForm->ReleaseSequence(/*enableStartTest=*/true);
  } else {
    FForm->ReleaseSequence();
  }
  platform::happensBefore(this);  // what the run did is seen by whoever waited for it
}

// The echo-off command is tried twice; a modem that takes neither is
// reported and the run ends.
bool TMyThread::EchoOff() {
  std::string first;
  FForm->SendATCommand("ATE0\r", 2, kOkMarker, kErrorMarker, first);
  FForm->SetMemoText(FForm->msaldo, "hasil=" + first + FPortText);
  if (!modem::isBadEchoReply(first)) return true;

  std::string second;
  FForm->SendATCommand("ATE0\r", 2, kOkMarker, kErrorMarker, second);
  FForm->SetMemoText(FForm->msaldo, "ulanghasilat=" + second);
  if (!modem::isBadEchoReply(second)) return true;

  FForm->FStopped = true;
  FForm->RecordSelfTest(modem::TFailure::NoEchoOff, modem::noEchoOffReason());
  platform::sleepSteady(std::chrono::milliseconds(300));
  FForm->ShowModemError(modem::texts::kModemErrorCom + FPortText);
  return false;
}

// Set-up replies are not judged, only kept in the run's record.
void TMyThread::SetUpModel() {
  for (const auto& step : modem::setupCommandsFor(FModelText)) {
    std::string reply;
    FForm->SendATCommand(step.command, step.timeOut, kOkMarker, kErrorMarker, reply);
    FForm->RecordSetupReply(step.command, reply);
  }
}

// Each test judges only the reply to its own command.
void TMyThread::RunTests() {
  const struct {
    modem::TTest test;
    const char* command;
    QLabel* field;
  } tests[] = {{modem::kAtTest, "AT\r", FForm->sat},
               {modem::kListTest, "AT+CMGL=?\r", FForm->sread},
               {modem::kSendTest, "AT+CMGS=?\r", FForm->ssend}};
  for (const auto& test : tests) {
    std::string reply;
    FForm->SendATCommand(test.command, 5, kOkMarker, kErrorMarker, reply);
    const modem::TVerdict verdict = modem::verdictOf(reply);
    FForm->RecordVerdict(test.test, verdict);
    FForm->SetFieldText(test.field, modem::verdictText(verdict));
  }
}
