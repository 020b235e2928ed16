// The port on Linux: QSerialPort, owned by a QObject that lives on the
// port's event thread. Every operation is carried over to that thread and
// waited for, so the serial layer is only ever touched there.
#include <QMetaObject>
#include <QObject>
#include <QSerialPort>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/ComPort.h"
#include "platform/PortNames.h"
#include "platform/ThreadSanitizer.h"
#include "platform/UiQueue.h"

namespace platform {

// Lives on the event thread and owns the QSerialPort there.
class SerialOnThread : public QObject {
 public:
  explicit SerialOnThread(TComPort* owner) : FOwner(owner) {}

  bool event(QEvent* e) override { return runPostedCall(e) || QObject::event(e); }

  void createOnThread() {
    FSerial = new QSerialPort(this);
    FSerial->setReadBufferSize(TComSettings::InputSize);
    FDropTimer = new QTimer(this);
    FDropTimer->setSingleShot(true);
    FLineTimer = new QTimer(this);
    FLineTimer->setInterval(50);
    connect(FSerial, &QSerialPort::readyRead, this, [this] { deliverBatch(); });
    connect(FSerial, &QSerialPort::bytesWritten, this, [this] { txProgress(); });
    connect(FSerial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { portError(e); });
    connect(FDropTimer, &QTimer::timeout, this, [this] { dropUnsent(); });
    connect(FLineTimer, &QTimer::timeout, this, [this] { deliverBatch(); });
  }

  void setPort(const std::string& name) {
    if (name == FName) return;
    const bool wasOpen = FConnected.load();
    if (wasOpen) close();
    FName = name;
    if (wasOpen) open();
  }

  void setBaudRate(TBaudRate rate) {
    FBaud = rate;
    if (FConnected) applyBaud();
  }

  void setFlowControl(const TComFlowControl& flow) {
    FFlow = flow;
    if (FConnected) applyFlow();
  }

  void open() {
    if (FConnected) return;
    FSerial->setPortName(QString::fromStdString(lockedDevice()));
    if (!FSerial->open(QIODevice::ReadWrite)) {
      const bool inUse = FSerial->error() == QSerialPort::PermissionError || FSerial->error() == QSerialPort::OpenError;
      throw EComPort("Unable to open " + FName + ": " + FSerial->errorString().toStdString(),
                     inUse ? TPortFailure::InUse : TPortFailure::Other);
    }
    FSerial->setDataBits(QSerialPort::Data8);
    FSerial->setParity(QSerialPort::NoParity);
    FSerial->setStopBits(QSerialPort::OneStop);
    applyBaud();
    applyFlow();
    FSerial->clear();  // nothing left over from before this open is read
    FConnected = true;
    FLineKnown = false;
    FLineTimer->start();
  }

  void close() {
    FLineTimer->stop();
    FDropTimer->stop();
    FConnected = false;
    if (FSerial->isOpen()) FSerial->close();
  }

  int write(const std::string& text) {
    if (!FConnected) throw EComPort("Port " + FName + " is not open");
    const qint64 queued = FSerial->write(text.data(), static_cast<qint64>(text.size()));
    if (queued < 0) throw EComPort("Write to " + FName + " failed: " + FSerial->errorString().toStdString());
    const int budgetMs = TComSettings::WriteTotalConstant +
                         TComSettings::WriteTotalMultiplier * static_cast<int>(FSerial->bytesToWrite());
    FDropTimer->start(budgetMs);
    return static_cast<int>(queued);
  }

  std::string read(int n) {
    if (!FConnected || n <= 0) return std::string();
    const QByteArray data = FSerial->read(n);
    return std::string(data.constData(), static_cast<size_t>(data.size()));
  }

  std::string FName = "COM1";
  TBaudRate FBaud = br9600;
  TComFlowControl FFlow = TComFlowControl::designTime();
  std::atomic<bool> FConnected{false};

 private:
  // The device the name opens, links resolved: the serial layer locks the
  // device by this path, so a second name for it finds it in use.
  std::string lockedDevice() const {
    const auto entry = devicePathFor(FName);
    if (!entry) throw EComPort("Port \"" + FName + "\" names no serial device", TPortFailure::NoSuchPort);
    const auto device = realDevicePath(*entry);
    if (!device) throw EComPort("Port " + FName + ": " + *entry + " leads to no device", TPortFailure::NoSuchPort);
    if (!isCharacterDevice(*device))
      throw EComPort("Port " + FName + ": " + *device + " is not a serial device", TPortFailure::NotSerialDevice);
    return *device;
  }

  void applyBaud() { FSerial->setBaudRate(FBaud == br115200 ? 115200 : 9600); }

  void applyFlow() {
    const bool hardware = FFlow.OutCTSFlow && FFlow.ControlRTS == rtsHandshake;
    const bool software = FFlow.XonXoffOut || FFlow.XonXoffIn;
    FSerial->setFlowControl(hardware   ? QSerialPort::HardwareControl
                            : software ? QSerialPort::SoftwareControl
                                       : QSerialPort::NoFlowControl);
    // A device without modem lines (a pseudo-terminal) refuses these; that
    // is no error for the port.
    FSerial->setDataTerminalReady(FFlow.ControlDTR == dtrEnable);
    if (!hardware) FSerial->setRequestToSend(FFlow.ControlRTS == rtsEnable);
    FSerial->clearError();
  }

  // One batch: the characters waiting, then a change of the carrier line,
  // then the 80 % mark of the input queue.
  void deliverBatch() {
    if (!FConnected) return;
    const qint64 waiting = FSerial->bytesAvailable();
    if (waiting > 0 && FOwner->OnRxChar) FOwner->OnRxChar(static_cast<int>(waiting));
    if (FConnected) pollCarrier();
    if (waiting >= TComSettings::InputSize * 8 / 10 && FOwner->OnRx80Full) FOwner->OnRx80Full();
  }

  void pollCarrier() {
    if (!FLineTimer->isActive()) return;
    const auto lines = FSerial->pinoutSignals();
    if (FSerial->error() != QSerialPort::NoError) {
      FSerial->clearError();
      FLineTimer->stop();  // no modem lines to watch on this device
      return;
    }
    const bool carrier = lines.testFlag(QSerialPort::DataCarrierDetectSignal);
    if (FLineKnown && carrier != FCarrier && FOwner->OnRLSDChange) FOwner->OnRLSDChange(carrier);
    FCarrier = carrier;
    FLineKnown = true;
  }

  void txProgress() {
    if (FSerial->bytesToWrite() > 0) return;
    FDropTimer->stop();
    if (FOwner->OnTxEmpty) FOwner->OnTxEmpty();
  }

  void dropUnsent() {
    if (FConnected && FSerial->bytesToWrite() > 0) FSerial->clear(QSerialPort::Output);
  }

  // A device that went away (a modem unplugged: its reads fail for good)
  // leaves the port closed, so later writes fail and a later open reports
  // the missing device.
  //
  // A queued write that the device refuses later (or that is still queued
  // when the device goes) is reported to the owner, as a write refused at
  // once is to the writer.
  void portError(QSerialPort::SerialPortError error) {
    const bool deviceGone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    const bool writeRefused = error == QSerialPort::WriteError || (deviceGone && FSerial->bytesToWrite() > 0);
    if (writeRefused && FConnected && FOwner->OnWriteError)
      FOwner->OnWriteError("Write to " + FName + " failed: " + FSerial->errorString().toStdString());
    if (deviceGone && FConnected) close();
  }

  TComPort* FOwner;
  QSerialPort* FSerial = nullptr;
  QTimer* FDropTimer = nullptr;
  QTimer* FLineTimer = nullptr;
  bool FLineKnown = false;
  bool FCarrier = false;
};

// The event thread and the serial object living on it.
class PortEngine {
 public:
  explicit PortEngine(TComPort* owner) : serial(new SerialOnThread(owner)) {
    FThread.setObjectName("com-port-events");
    QObject::connect(&FThread, &QThread::finished, [this] { happensBefore(&FThread); });
    serial->moveToThread(&FThread);
    FThread.start();
    // Not waited for: whatever is handed over next runs after it, and the
    // thread that creates many ports (a rack's windows) goes on at once.
    post([this] { serial->createOnThread(); });
  }

  // One hand-over ends it all: the serial object closes and goes and the
  // loop quits on the event thread, and the join waits for that, so a
  // rack's closing windows wait for each port's thread once, not twice.
  ~PortEngine() {
    postCall(serial, [this] {
      serial->close();
      delete serial;
      FThread.quit();
    });
    FThread.wait();
    happensAfter(&FThread);
  }

  bool onThread() const { return QThread::currentThread() == &FThread; }

  // The call is posted to the event thread and its end awaited under a
  // standard mutex, so the wait and everything the call touched are ordered
  // where every tool sees them.
  void run(const std::function<void()>& work) {
    if (onThread()) {
      work();
      return;
    }
    struct Rendezvous {
      std::mutex lock;
      std::condition_variable ended;
      bool done = false;
      std::exception_ptr failure;
    } meet;
    postCall(serial, [&work, &meet] {
      std::exception_ptr failure;
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> hold(meet.lock);
      meet.failure = std::move(failure);  // no reference left here once the caller goes on
      meet.done = true;
      meet.ended.notify_one();
    });
    std::unique_lock<std::mutex> wait(meet.lock);
    meet.ended.wait(wait, [&meet] { return meet.done; });
    if (meet.failure) std::rethrow_exception(meet.failure);
  }

  // A change that cannot fail is handed over without waiting for the event
  // thread: the calls after it run after it, so they see it.
  void post(std::function<void()> work) {
    if (onThread())
      work();
    else
      postCall(serial, std::move(work));
  }

  SerialOnThread* serial;

 private:
  QThread FThread;
};

TComPort::TComPort() { FEngine = new PortEngine(this); }

TComPort::~TComPort() { delete FEngine; }

bool TComPort::onEventThread() const { return FEngine->onThread(); }

// Only a new name on an open port (which reopens it) can fail; on a closed
// one the name is merely kept for the next Open.
void TComPort::SetPort(const std::string& name) {
  if (!Connected()) return FEngine->post([engine = FEngine, name] { engine->serial->setPort(name); });
  FEngine->run([&] { FEngine->serial->setPort(name); });
}

std::string TComPort::Port() const {
  std::string name;
  FEngine->run([&] { name = FEngine->serial->FName; });
  return name;
}

void TComPort::SetBaudRate(TBaudRate rate) {
  FEngine->post([engine = FEngine, rate] { engine->serial->setBaudRate(rate); });
}

TBaudRate TComPort::BaudRate() const {
  TBaudRate rate = br9600;
  FEngine->run([&] { rate = FEngine->serial->FBaud; });
  return rate;
}

void TComPort::SetFlowControl(const TComFlowControl& flow) {
  FEngine->post([engine = FEngine, flow] { engine->serial->setFlowControl(flow); });
}

TComFlowControl TComPort::FlowControl() const {
  TComFlowControl flow;
  FEngine->run([&] { flow = FEngine->serial->FFlow; });
  return flow;
}

void TComPort::Open() {
  FEngine->run([&] { FEngine->serial->open(); });
}
void TComPort::Close() {
  FEngine->run([&] { FEngine->serial->close(); });
}
bool TComPort::Connected() const { return FEngine->serial->FConnected.load(); }

int TComPort::WriteStr(const std::string& text) {
  int queued = 0;
  FEngine->run([&] {
    queued = FEngine->serial->write(text);
    if (OnTrace) OnTrace(true, text.substr(0, static_cast<size_t>(queued)));
  });
  return queued;
}

std::string TComPort::ReadStr(int n) {
  std::string data;
  FEngine->run([&] {
    data = FEngine->serial->read(n);
    if (OnTrace && !data.empty()) OnTrace(false, data);
  });
  return data;
}

}  // namespace platform
