// The main window: its controls, start-up, and the window side of its
// commands. The work itself is done in the modem and data module code.
#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QTimer>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>

#include "datamodule/umodul.h"
#include "modem/SmsRules.h"
#include "shell/CommandLine.h"
#include "platform/ThreadSanitizer.h"
#include "platform/UiQueue.h"
#include "shell/ControlText.h"
#include "shell/MemoText.h"
#include "shell/SettingsBox.h"
#include "shell/UnhandledError.h"
#include "shell/percobaan.h"

TFRMain* FRMain = nullptr;

namespace {

// The face asked for, or, on Windows where it is missing (a PC without
// Arial or MS Sans Serif), the system's GUI font: Windows' own text engine
// substitutes no face for another, and a missing one draws the settings
// boxes empty. Elsewhere fontconfig substitutes (Liberation for Arial).
QFont faceOrSystem(const char* family) {
#ifdef _WIN32
  if (!QFontDatabase::hasFamily(QString::fromLatin1(family)))
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
#endif
  return QFont(QString::fromLatin1(family));
}

QFont arial13(bool bold = false) {
  QFont font = faceOrSystem("Arial");
  font.setPixelSize(13);
  font.setBold(bold);
  return font;
}

template <class T>
T* place(T* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, width, height);
  return control;
}

QLabel* caption(QWidget* parent, const char* text, int left, int top) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QComboBox* settingsBox(QWidget* parent, int left, int top, int width, bool longList = false) {
  auto* box = place(new SettingsBox(parent), left, top, width, 24);
  if (longList) box->HoldPlainTexts();
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(8);
  return box;
}

QLabel* resultField(QWidget* parent, int left, int top) {
  auto* field = place(new QLabel(parent), left, top, 2, 20);
  field->setFrameStyle(QFrame::Box | QFrame::Plain);
  field->setLineWidth(1);
  field->setTextFormat(Qt::PlainText);
  field->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // a verdict's CR LF falls below the 20 pixels
  return field;
}

QPlainTextEdit* memo(QWidget* parent, int left, int top, int width, int height) {
  auto* m = place(new TMemo(parent), left, top, width, height);
  m->setTabChangesFocus(true);
  return m;
}

void fillList(QComboBox* box, const QStringList& items) {
  box->clear();
  box->addItems(items);
}

// Selects the item that reads `text` (a default that stands in the list).
void pickListed(QComboBox* box, const std::string& text) {
  box->setCurrentIndex(box->findText(platform::fromWin1252(text)));
}

// Whatever reaches cmodem, typed, listed or set, is held in upper case.
void holdUpperCase(QComboBox* box) {
  QObject::connect(box->lineEdit(), &QLineEdit::textChanged, box, [box](const QString& text) {
    const QString upper = modelInUpperCase(text);
    if (upper == text) return;
    const int cursor = box->lineEdit()->cursorPosition();
    box->lineEdit()->setText(upper);
    box->lineEdit()->setCursorPosition(std::min(cursor, static_cast<int>(upper.size())));
  });
}

}  // namespace

TFRMain::TFRMain(const std::string& firstArgument, QWidget* parent) : TFRMain(firstArgument, {}, parent) {}

TFRMain::TFRMain(const std::string& firstArgument, platform::TComPort::TraceHandler portTap, QWidget* parent)
    : QWidget(parent), FUiQueue(new platform::UiQueue(this)) {
  if (!dtModul) dtModul = new TdtModul(qApp);
  ComPort1.OnTrace = std::move(portTap);
  CreateControls();
  ConnectControls();
  FormCreate(firstArgument);
}

void TFRMain::CreateControls() {
  setWindowTitle("Kalvoran");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(400, 277);
  move(381, 188);
  setAttribute(Qt::WA_DeleteOnClose);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  QFont shellFont = faceOrSystem("MS Sans Serif");
  shellFont.setPointSize(8);
  setFont(shellFont);

  Gsetmodem = place(new QGroupBox("Setting Modem", this), 8, 8, 377, 77);
  Gsetmodem->setFont(arial13());
  Label2 = caption(Gsetmodem, "ComPort", 8, 16);
  cport = settingsBox(Gsetmodem, 72, 16, 73, true);
  Label3 = caption(Gsetmodem, "Baudrate", 8, 48);
  cbaud = settingsBox(Gsetmodem, 72, 48, 73);
  Label5 = caption(Gsetmodem, "Handshake", 152, 16);
  chands = settingsBox(Gsetmodem, 224, 16, 41);
  Label7 = caption(Gsetmodem, "Modem", 152, 50);
  cmodem = settingsBox(Gsetmodem, 224, 49, 145);
  holdUpperCase(cmodem);

  Button1 = place(new QPushButton("START TEST", this), 24, 96, 321, 31);
  Button1->setFont(arial13(true));

  GroupBox1 = place(new QGroupBox("Result", this), 8, 136, 377, 113);
  GroupBox1->setFont(arial13());
  Label4 = caption(GroupBox1, "AT Command ", 16, 24);
  sat = resultField(GroupBox1, 120, 24);
  Label8 = caption(GroupBox1, "Reading SMS ", 16, 48);
  sread = resultField(GroupBox1, 120, 48);
  Label9 = caption(GroupBox1, "Sending SMS", 16, 72);
  ssend = resultField(GroupBox1, 120, 72);

  StatusBar1 = place(new QStatusBar(this), 0, 258, 400, 19);
  StatusBar1->setSizeGripEnabled(false);
  const int panelWidths[3] = {120, 200, 50};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(StatusBar1);
    StatusPanels[i]->setFixedWidth(panelWidths[i]);
    StatusPanels[i]->setTextFormat(Qt::PlainText);
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusBar1->addWidget(StatusPanels[i]);
  }

  // Outside the client area: never seen, but in the focus order.
  Memo1 = memo(this, 432, 400, 89, 73);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Button4 = place(new QPushButton("Kirim SMS", this), 464, 528, 75, 25);
  Button2 = place(new QPushButton("HIDE", this), 400, 144, 79, 31);
  msaldo = memo(this, 416, 56, 81, 49);

  QWidget* order[] = {cport, cbaud, chands, cmodem, Button1, Memo1, Button4, Button2, msaldo};
  for (QWidget* w : order) w->setFocusPolicy(Qt::StrongFocus);
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  for (QPushButton* b : {Button1, Button4, Button2}) b->setAutoDefault(true);  // Enter presses the focused one
}

void TFRMain::ConnectControls() {
  connect(Button1, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button2Click(); }); });
  connect(Button4, &QPushButton::clicked, this, [this] { runGuarded(this, [this] { Button4Click(); }); });
  connect(cport, &QComboBox::editTextChanged, this, [this](const QString& text) {
    std::lock_guard<std::mutex> hold(FPortTextLock);
    FPortText = platform::toWin1252(text);
  });
  ComPort1.OnRxChar = [this](int count) { ComPort1RxChar(count); };
  ComPort1.OnRx80Full = [this] { ComPort1Rx80Full(); };
  ComPort1.OnRLSDChange = [this](bool on) { ComPort1RLSDChange(on); };
  ComPort1.OnTxEmpty = [this] { ComPort1TxEmpty(); };
  ComPort1.OnWriteError = [this](const std::string& message) { ComPort1WriteError(message); };
}

void TFRMain::FormCreate(const std::string& firstArgument) {
  FStopped = true;
  // The boxes start with SettingsTexts' defaults: each list's is selected
  // in it; the port's is only the box's text, its list left at the first item.
  SettingsTexts boxes;
  fillList(cmodem, {"WAVECOM", "SIEMENS", "NOKCDMA_6235"});
  pickListed(cmodem, boxes.model);
  QStringList ports;
  for (int n = 1; n <= 100; ++n) ports << QString::number(n);
  fillList(cport, ports);
  cport->setEditText(platform::fromWin1252(boxes.port));
  fillList(cbaud, {"9600", "115200"});
  pickListed(cbaud, boxes.baud);
  fillList(chands, {"2", "1", "0"});
  pickListed(chands, boxes.handshake);
  for (QLabel* field : {sat, sread, ssend}) SetFieldText(field, "");

  const int items = applyCommandLine(*dtModul, firstArgument, boxes);
  cport->setEditText(platform::fromWin1252(boxes.port));
  cbaud->setEditText(platform::fromWin1252(boxes.baud));
  chands->setEditText(platform::fromWin1252(boxes.handshake));
  cmodem->setEditText(platform::fromWin1252(boxes.model));
  cport->setFocus();
  FStartedByCommandLine = items > 2;
  if (FStartedByCommandLine) runGuarded(this, [this] { Button1Click(); });
}

TFRMain::~TFRMain() {
  StopSequencesForClose();
  // The port closes with the window, before the exchange state it feeds
  // goes away: once Close returns no receive handler runs any more.
  try {
    ComPort1.Close();
  } catch (...) {
  }
  if (FRMain == this) FRMain = nullptr;
}

std::string TFRMain::PortText() const {
  std::lock_guard<std::mutex> hold(FPortTextLock);
  return FPortText;
}

modem::TOutcome TFRMain::Outcome() const {
  std::lock_guard<std::mutex> hold(FOutcomeLock);
  return FOutcome;
}

namespace {
// A failure kind and reason into a step's record; None starts it afresh.
void recordStep(modem::TStepOutcome& step, modem::TFailure failure, const std::string& reason) {
  if (failure == modem::TFailure::None) {
    step = modem::TStepOutcome();
    return;
  }
  step.failure = failure;
  step.reason = reason;
}
}  // namespace

void TFRMain::RecordSelfTest(modem::TFailure failure, const std::string& reason) {
  std::lock_guard<std::mutex> hold(FOutcomeLock);
  recordStep(FOutcome.selfTest, failure, reason);
  if (failure == modem::TFailure::None) {
    for (auto& verdict : FOutcome.verdicts) verdict = modem::TVerdict::NotRun;
    FOutcome.setupReplies.clear();
    FRecordingSend = false;
  }
}

void TFRMain::RecordSend(modem::TFailure failure, const std::string& reason) {
  std::lock_guard<std::mutex> hold(FOutcomeLock);
  recordStep(FOutcome.send, failure, reason);
  if (failure == modem::TFailure::None) FRecordingSend = true;
}

void TFRMain::RecordSubmitReply(const std::string& reply) {
  std::lock_guard<std::mutex> hold(FOutcomeLock);
  FOutcome.send.submitReplies.push_back(modem::recordedReply(reply));
}

void TFRMain::RecordSetupReply(const std::string& command, const std::string& reply) {
  std::lock_guard<std::mutex> hold(FOutcomeLock);
  FOutcome.setupReplies.push_back({command, modem::recordedReply(reply)});
}

void TFRMain::RecordSendTexts(const std::string& number, const std::string& text) {
  std::lock_guard<std::mutex> hold(FOutcomeLock);
  FOutcome.send.number = number;
  FOutcome.send.text = text;
}

void TFRMain::RecordVerdict(modem::TTest test, modem::TVerdict verdict) {
  std::lock_guard<std::mutex> hold(FOutcomeLock);
  FOutcome.verdicts[test] = verdict;
}

void TFRMain::RecordExchangeError(const std::string& message) {
  std::lock_guard<std::mutex> hold(FOutcomeLock);
  modem::TStepOutcome& step = FRecordingSend ? FOutcome.send : FOutcome.selfTest;
  if (step.exchangeError.empty()) step.exchangeError = message;
  if (step.failure == modem::TFailure::None) step.failure = modem::TFailure::ExchangeError;
}

void TFRMain::Button1Click() {
  // A worker or test send that still runs keeps the exchange state: the
  // press is ignored rather than starting a second sequence on it.
  if (FSequenceBusy) return;
  RecordSelfTest(modem::TFailure::None, std::string());
  for (QLabel* field : {sat, sread, ssend}) SetFieldText(field, "");
  FStopped = false;
  if (!OpenConfiguredPort()) return;
  DisableStartTestForRun();
  ClaimSequence();
  WaitForWorkerEnd();
  FWorker = std::make_unique<TMyThread>(this, PortText(), textOf(cmodem));
  FWorker->start();
}

void TFRMain::Button2Click() { hide(); }

void TFRMain::Button4Click() {
  if (!ClaimSequence()) return;
  if (FTestSend.joinable()) FTestSend.join();
  FTestSend = std::thread([this] {
    SendSMS(modem::kTestNumber, modem::kTestText);
    ReleaseSequence();
  });
}

bool TFRMain::ClaimSequence() {
  bool idle = false;
  return FSequenceBusy.compare_exchange_strong(idle, true);
}

void TFRMain::ReleaseSequence(bool enableStartTest) {
  HandOver([this, enableStartTest] {
    if (enableStartTest) ReenableStartTest();
    FSequenceBusy = false;
    if (FSequenceEndWait) FSequenceEndWait->quit();
  });
}

// Runs the window's events until the release hand-over of the running
// worker or test send has run (it ends this wait) or the time is up.
bool TFRMain::WaitForSequence(int timeoutMs) {
  QCoreApplication::processEvents();
  if (FSequenceBusy && timeoutMs > 0) {
    QEventLoop wait;
    QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
    FSequenceEndWait = &wait;
    wait.exec();
    FSequenceEndWait = nullptr;
    QCoreApplication::processEvents();
  }
  return !FSequenceBusy;
}

// The window closes while a sequence runs: later exchanges are skipped, the
// current wait ends at its next check, and the threads are joined before
// anything they use goes away. Their queued control changes die with the
// window.
void TFRMain::CutExchanges() {
  FStopped = true;
  std::lock_guard<std::mutex> hold(FBufferLock);
  FClosing = true;
  FRxArrived.notify_all();
}

void TFRMain::StopSequencesForClose() {
  CutExchanges();
  WaitForWorkerEnd();
  if (FTestSend.joinable()) FTestSend.join();
}

void TFRMain::WaitForWorkerEnd() {
  if (!FWorker) return;
  FWorker->wait();
  platform::happensAfter(FWorker.get());
}

void TFRMain::HandOver(std::function<void()> change) { FUiQueue->handOver(std::move(change)); }

// A field, a panel or a memo shows only its latest text, so only the latest
// change of each waits for the window's thread.
void TFRMain::SetFieldText(QLabel* field, const std::string& text) {
  FUiQueue->handOverLatest(field, [field, text] {
    field->setText(platform::fromWin1252(text));
    field->adjustSize();
    field->resize(field->width(), 20);
  });
}

void TFRMain::SetMemoText(QPlainTextEdit* memo, const std::string& text) {
  auto* tail = static_cast<TMemo*>(memo);
  if (tail->QueueReplace(text)) HandOver([tail] { tail->Show(); });
}

void TFRMain::AppendMemoText(QPlainTextEdit* memo, const std::string& text) {
  auto* tail = static_cast<TMemo*>(memo);
  if (tail->QueueAppend(text)) HandOver([tail] { tail->Show(); });
}

void TFRMain::SetPanelText(int panel, const std::string& text) {
  QLabel* label = StatusPanels[panel];
  FUiQueue->handOverLatest(label, [label, text] { label->setText(platform::fromWin1252(text)); });
}

// A disabled button cannot keep the focus, so Qt moves it on to Memo1. The
// keyboard way to "Kirim SMS" starts from START TEST, so the focus goes back
// when the run ends, unless the user has moved it elsewhere meanwhile.
void TFRMain::DisableStartTestForRun() {
  FStartTestHadFocus = focusWidget() == Button1;
  Button1->setEnabled(false);
  FFocusMovedTo = focusWidget();
}

void TFRMain::ReenableStartTest() {
  Button1->setEnabled(true);
  if (FStartTestHadFocus && focusWidget() == FFocusMovedTo) Button1->setFocus(Qt::OtherFocusReason);
  FStartTestHadFocus = false;
  FFocusMovedTo = nullptr;
}

void TFRMain::EnableStartTest() {
  HandOver([this] { ReenableStartTest(); });
}
