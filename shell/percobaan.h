#pragma once
// The main window and the worker that sets the modem up and tests it.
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
#include "platform/ComPort.h"
#include "platform/UiQueue.h"

class QComboBox;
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
  // Hands the end of a worker or test send over: from then on another may start.
  void ReleaseSequence();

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
  QWidget* FFocusMovedTo = nullptr;
  mutable std::mutex FPortTextLock;
  std::string FPortText;
  mutable std::mutex FOutcomeLock;
  modem::TOutcome FOutcome;
  bool FRecordingSend = false;  // exchange errors belong to the send's record
};

extern TFRMain* FRMain;
