#pragma once
// The main window and the worker that sets the modem up and tests it.
//
// How the threads meet
// ====================
// Threads:
//  - the window's thread owns every control and runs the handlers (START
//    TEST, HIDE, the test-send button), FormCreate and every hand-over;
//  - the port's event thread (inside ComPort1) runs every port operation and
//    the port's handlers: ComPort1RxChar appends to FRxBuffer there;
//  - one worker (TMyThread) per START TEST runs the echo-off step, the
//    model's set-up and the three tests, then ends;
//  - one test-send thread (FTestSend) per press of the test-send button runs
//    SendSMS, then ends.
// At most one worker or test send runs at a time: FSequenceBusy is claimed
// on the window's thread before either starts and released through a
// hand-over after its last control change, so a press that finds it busy is
// ignored and nothing else touches the exchange state meanwhile.
//
// Flags:
//  - FStopped (atomic): set by FormCreate, by the worker when the echo-off
//    step fails and by closing the window; cleared by START TEST. While set,
//    an exchange returns at once without writing.
//  - FWaiting (atomic): set by an exchange before it writes, cleared by the
//    receive handler when a marker arrives.
//  - FClosing (atomic): set once, when the window is destroyed or a
//    headless run cuts its exchanges short (CutExchanges); the current wait
//    ends at its next check.
//
// Locks, always taken in this order:
//  - FExchangeLock: held by SendATCommand for a whole exchange, so
//    exchanges never overlap;
//  - FBufferLock: held briefly; guards FRxBuffer, FScan, FOkMarker,
//    FErrorMarker and FWriteFailure. FRxArrived (with it) wakes a waiting
//    exchange when a marker arrives, a queued write fails or the window
//    closes; otherwise the wait checks its deadlines every 100 ms on the
//    steady clock of platform/Clock.h (the one wait for a port's bytes,
//    platform/ByteWait.h, which looks with FBufferLock held);
//  - FOutcomeLock: held briefly; guards FOutcome and FRecordingSend, the
//    record of the last run that kalvoran-check reads;
//  - the log's own lock (datamodule), taken last and never while waiting.
// Calls into ComPort1 from another thread wait for the event thread; the
// event thread never waits for the window's thread or for an exchange.
//
// Control changes: a worker, the test send or the port's thread never
// touches a control. It hands the change over (HandOver and the Set...
// helpers) to the window's thread, in order, without waiting; a change that
// replaces a whole text is handed over under the control as its key, so only
// the latest one waits, and the hidden memos gather what is appended and
// hand over one showing at a time. On the window's thread a change runs at
// once.
// ShowModemError closes the port on the calling thread first. Changes still
// queued when the window goes are dropped with it.
//
// Closing: the destructor sets FStopped and FClosing, wakes the wait, joins
// the worker and the test send, and closes the port before the exchange
// state goes away, so no handler runs on freed state.

#include <QThread>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "modem/ExchangeRules.h"
#include "modem/Outcome.h"
#include "modem/ReplyBuffer.h"
#include "modem/SmsRules.h"
#include "platform/ComPort.h"
#include "platform/UiQueue.h"

class QComboBox;
class QEventLoop;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class TFRMain;

// One run of the echo-off step, the model's set-up and the three tests.
// It reads the port and model texts when START TEST creates it and never
// touches a control itself.
class TMyThread : public QThread {
 public:
  TMyThread(TFRMain* form, std::string portText, std::string modelText);

 protected:
  void run() override;

 private:
  bool EchoOff();
  void SetUpModel();
  void RunTests();

  TFRMain* FForm;
  const std::string FPortText;
  const std::string FModelText;
};

class TFRMain : public QWidget {
 public:
  // Builds the window and runs FormCreate with the program's first argument.
  explicit TFRMain(const std::string& firstArgument, QWidget* parent = nullptr);
  // The same, its port's every text written and read shown to `portTap`
  // (on the port's event thread) from the first, which a window started by
  // the command line writes before it is built.
  TFRMain(const std::string& firstArgument, platform::TComPort::TraceHandler portTap, QWidget* parent = nullptr);
  ~TFRMain() override;

  // Controls, by the names the rest of the program knows them by.
  QGroupBox* Gsetmodem;
  QLabel *Label2, *Label3, *Label5, *Label7;
  QComboBox *cport, *cbaud, *chands, *cmodem;
  QPushButton* Button1;
  QGroupBox* GroupBox1;
  QLabel *Label4, *Label8, *Label9;
  QLabel *sat, *sread, *ssend;
  QStatusBar* StatusBar1;
  QLabel* StatusPanels[3];
  QPlainTextEdit* Memo1;
  QPushButton* Button4;
  QPushButton* Button2;
  QPlainTextEdit* msaldo;

 private:
  // Declared before the exchange state it feeds; the destructor closes it
  // before anything else goes.
  platform::TComPort ComPort1;

 public:
  // Handlers.
  void FormCreate(const std::string& firstArgument);
  void Button1Click();
  void Button2Click();
  void Button4Click();
  void ComPort1RxChar(int Count);
  void ComPort1Rx80Full();
  void ComPort1RLSDChange(bool OnOff);
  void ComPort1TxEmpty();
  void ComPort1WriteError(const std::string& message);

  // One AT exchange: write the command, wait for a marker or a deadline.
  void SendATCommand(const std::string& command, int timeOut, const std::string& okMarker,
                     const std::string& errorMarker, std::string& reply);
  // Closes the port on the calling thread, then shows the message in sat
  // and enables START TEST on the window's thread.
  void ShowModemError(const std::string& message);
  bool SendSMS(const std::string& number, const std::string& text);
  // The same send with a reference and report request of the caller's
  // (kalvoran-check's loopback); the window always sends with the defaults.
  bool SendSMS(const std::string& number, const std::string& text, const modem::SubmitChoices& choices);

  // The text of cport, readable on any thread.
  std::string PortText() const;
  // True when FormCreate's command line had three or more items, so it
  // pressed START TEST itself.
  bool StartedByCommandLine() const { return FStartedByCommandLine; }
  // Waits until no worker or test send runs; true when none does.
  bool WaitForSequence(int timeoutMs);

  // Control changes, handed to the window's thread in order.
  void HandOver(std::function<void()> change);
  void SetFieldText(QLabel* field, const std::string& text);
  void SetMemoText(QPlainTextEdit* memo, const std::string& text);
  void AppendMemoText(QPlainTextEdit* memo, const std::string& text);
  void SetPanelText(int panel, const std::string& text);
  void EnableStartTest();
  // Hands the end of a worker or test send over: from then on another may
  // start, and a WaitForSequence ends. With `enableStartTest` START TEST is
  // enabled in the same step, so the run's last change and its end are seen
  // together.
  void ReleaseSequence(bool enableStartTest = false);

  // What the last START TEST and test send met, beside what they show.
  // Any thread.
  modem::TOutcome Outcome() const;
  // A failure of the run in progress; RecordSelfTest(None) starts a
  // self-test's record afresh (every verdict not run), RecordSend(None) a
  // send's, and later exchange errors go to the one started last.
  void RecordSelfTest(modem::TFailure failure, const std::string& reason);
  void RecordSend(modem::TFailure failure, const std::string& reason);
  void RecordVerdict(modem::TTest test, modem::TVerdict verdict);
  void RecordExchangeError(const std::string& message);
  void RecordSubmitReply(const std::string& reply);
  void RecordSetupReply(const std::string& command, const std::string& reply);
  void RecordSendTexts(const std::string& number, const std::string& text);

  // A headless run that is interrupted: the exchange in progress ends as
  // if its deadline had passed and every later one returns at once, from
  // any thread; the window is to be destroyed next.
  void CutExchanges();

 private:
  // The worker sets FStopped when the echo-off step fails; tests and
  // benchmarks reach the port and FStopped through WindowSeam
  // (tests/support/WindowSeam.h) and nothing else.
  friend class TMyThread;
  friend struct WindowSeam;

  // Exchange state.
  std::atomic<bool> FWaiting{false};
  std::string FRxBuffer;
  std::string FOkMarker;
  std::string FErrorMarker;
  std::atomic<bool> FStopped{true};
  std::unique_ptr<TMyThread> FWorker;

  void CreateControls();
  void ConnectControls();
  bool OpenConfiguredPort();
  bool ClaimSequence();
  void StopSequencesForClose();
  void WaitForWorkerEnd();
  void WaitForReply(std::unique_lock<std::mutex>& buffer, const modem::Deadlines& deadlines);
  void DisableStartTestForRun();
  void ReenableStartTest();

  platform::UiQueue* FUiQueue;
  std::mutex FExchangeLock;
  std::mutex FBufferLock;
  std::condition_variable FRxArrived;
  modem::MarkerScan FScan;
  std::string FWriteFailure;  // a queued write of this exchange the device refused
  std::atomic<bool> FClosing{false};
  std::atomic<bool> FSequenceBusy{false};
  std::thread FTestSend;
  // Window's thread only: START TEST had the focus when its run disabled it,
  // and the control the focus was moved to then.
  bool FStartTestHadFocus = false;
  bool FStartedByCommandLine = false;
  QEventLoop* FSequenceEndWait = nullptr;  // the WaitForSequence in progress
  QWidget* FFocusMovedTo = nullptr;
  mutable std::mutex FPortTextLock;
  std::string FPortText;
  mutable std::mutex FOutcomeLock;
  modem::TOutcome FOutcome;
  bool FRecordingSend = false;  // exchange errors belong to the send's record
};

extern TFRMain* FRMain;
