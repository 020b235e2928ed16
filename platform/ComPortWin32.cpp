// The port on Windows, on the Win32 serial calls: a handle opened for
// overlapped I/O, the settings as a DCB, and an event thread of its own that
// waits on WaitCommEvent and raises the handlers.
//
// Operations run on the caller's thread under one lock; the event thread
// takes the same lock for every call on the handle, and raises handlers
// outside it, so a handler may call back in (a receive handler reads).
//
// A device whose line events cannot be watched (WaitCommEvent ends at once
// with an empty mask, or is refused, as Wine's serial layer does on a
// pseudo-terminal) is served by looking at the input count instead: read
// what waits, wait again, with a short pause while nothing comes.
// Lean: the full set declares the printer call SetPort as a macro, which
// would rename TComPort::SetPort.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ComPort.h"
#include "platform/PortNames.h"

namespace platform {

namespace {

constexpr DWORD kWatchedEvents =
    EV_RXCHAR | EV_TXEMPTY | EV_RXFLAG | EV_RING | EV_BREAK | EV_CTS | EV_DSR | EV_ERR | EV_RLSD | EV_RX80FULL;
constexpr DWORD kIdlePauseMs = 10;  // between input-count looks while nothing comes
constexpr DWORD kRx80Mark = TComSettings::InputSize * 8 / 10;

// How long a close waits for each operation it ends, and why that long.
// The line-event wait ends once its mask is cleared, on Windows and under
// Wine alike (cancelling alone leaves it pending on a real device under
// Wine): a second is ample.
constexpr DWORD kLineWaitEndMs = 1000;
// A write ends when cancelled; one a driver does not cancel ends by its
// write time-out at the latest, its constant plus each character's share.
DWORD writeEndMs(size_t characters) {
  return kLineWaitEndMs + TComSettings::WriteTotalConstant +
         TComSettings::WriteTotalMultiplier * static_cast<DWORD>(characters);
}

std::string systemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n ? std::string(text, n) : "system error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

TPortFailure failureKind(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return TPortFailure::NoSuchPort;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return TPortFailure::InUse;
    default:
      return TPortFailure::Other;
  }
}

BYTE dtrControl(TDTRFlowControl c) {
  switch (c) {
    case dtrEnable:
      return DTR_CONTROL_ENABLE;
    case dtrHandshake:
      return DTR_CONTROL_HANDSHAKE;
    default:
      return DTR_CONTROL_DISABLE;
  }
}

BYTE rtsControl(TRTSFlowControl c) {
  switch (c) {
    case rtsEnable:
      return RTS_CONTROL_ENABLE;
    case rtsHandshake:
      return RTS_CONTROL_HANDSHAKE;
    case rtsToggle:
      return RTS_CONTROL_TOGGLE;
    default:
      return RTS_CONTROL_DISABLE;
  }
}

// The line settings as Windows takes them: eight data bits, no parity, one
// stop bit, binary, and the flow control as given.
void fillDcb(DCB& dcb, TBaudRate rate, const TComFlowControl& flow) {
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = rate == br115200 ? CBR_115200 : CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = flow.OutCTSFlow;
  dcb.fOutxDsrFlow = flow.OutDSRFlow;
  dcb.fDtrControl = dtrControl(flow.ControlDTR);
  dcb.fRtsControl = rtsControl(flow.ControlRTS);
  dcb.fDsrSensitivity = flow.DSRSensitivity;
  dcb.fTXContinueOnXoff = flow.TxContinueOnXoff;
  dcb.fOutX = flow.XonXoffOut;
  dcb.fInX = flow.XonXoffIn;
  dcb.XonChar = static_cast<char>(flow.XonChar);
  dcb.XoffChar = static_cast<char>(flow.XoffChar);
  dcb.XonLim = TComSettings::InputSize / 4;
  dcb.XoffLim = TComSettings::InputSize / 4;
  dcb.fNull = TComSettings::DiscardNull;
  dcb.fErrorChar = FALSE;
  dcb.fAbortOnError = FALSE;
}

// One device open in this process at a time, as Windows itself keeps a COM
// port to one opener. Wine does not (a second open of a port it links to a
// pseudo-terminal succeeds), and kalvoran-check opens many ports in one
// process, where two names of one port must not both talk to the modem.
class DeviceClaim {
 public:
  DeviceClaim() = default;
  explicit DeviceClaim(const std::string& device) {
    std::lock_guard<std::mutex> hold(lock());
    if (claimed().insert(device).second) FDevice = device;
  }
  DeviceClaim(DeviceClaim&& other) noexcept : FDevice(std::move(other.FDevice)) { other.FDevice.clear(); }
  DeviceClaim& operator=(DeviceClaim&& other) noexcept {
    release();
    FDevice = std::move(other.FDevice);
    other.FDevice.clear();
    return *this;
  }
  ~DeviceClaim() { release(); }
  bool held() const { return !FDevice.empty(); }

 private:
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::set<std::string>& claimed() {
    static std::set<std::string> devices;
    return devices;
  }
  void release() {
    if (FDevice.empty()) return;
    std::lock_guard<std::mutex> hold(lock());
    claimed().erase(FDevice);
    FDevice.clear();
  }
  std::string FDevice;
};

// One overlapped operation: its event and whether it is still in flight.
struct Overlapped {
  Overlapped() { io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() { CloseHandle(io.hEvent); }
  void reset() {
    HANDLE event = io.hEvent;
    io = OVERLAPPED{};
    io.hEvent = event;
  }
  OVERLAPPED io{};
  bool pending = false;
};

// The line-event wait: the system writes the mask of a wait in flight, so
// the mask lives with the wait's OVERLAPPED and is let go with it.
struct LineWait {
  Overlapped ov;
  DWORD mask = 0;
};

// An operation still in flight when its close gave up on it: the system may
// yet write into it, so its memory is never freed. Only a driver that ends
// neither a cancelled operation nor one past its time-out leaves one here.
template <class T>
void abandon(std::unique_ptr<T> inFlight) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<T>> kept;
  std::lock_guard<std::mutex> hold(lock);
  kept.push_back(std::move(inFlight));
}

// What one turn of the event thread found, raised once the lock is let go.
struct Batch {
  DWORD waiting = 0;
  bool full = false;
  bool carrierChanged = false;
  bool carrier = false;
  bool txEmpty = false;
  std::string writeError;
};

}  // namespace

class PortEngine {
 public:
  explicit PortEngine(TComPort* owner) : FOwner(owner), FWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

  ~PortEngine() {
    close();
    if (FThread.joinable()) FThread.join();
    CloseHandle(FWake);
  }

  bool onThread() const { return std::this_thread::get_id() == FThreadId.load(); }

  // Closing joins the event thread, which takes the lock: the lock is let
  // go before.
  void setPort(const std::string& name) {
    bool reopen = false;
    {
      std::lock_guard<std::recursive_mutex> hold(FLock);
      if (name == FName) return;
      reopen = FConnected.load();
    }
    if (reopen) close();
    {
      std::lock_guard<std::recursive_mutex> hold(FLock);
      FName = name;
    }
    if (reopen) open();
  }

  std::string port() {
    std::lock_guard<std::recursive_mutex> hold(FLock);
    return FName;
  }

  void setBaudRate(TBaudRate rate) {
    std::lock_guard<std::recursive_mutex> hold(FLock);
    FBaud = rate;
    if (FConnected) applyState();
  }

  TBaudRate baudRate() {
    std::lock_guard<std::recursive_mutex> hold(FLock);
    return FBaud;
  }

  void setFlowControl(const TComFlowControl& flow) {
    std::lock_guard<std::recursive_mutex> hold(FLock);
    FFlow = flow;
    if (FConnected) applyState();
  }

  TComFlowControl flowControl() {
    std::lock_guard<std::recursive_mutex> hold(FLock);
    return FFlow;
  }

  void open() {
    std::thread ended;
    {
      std::lock_guard<std::recursive_mutex> hold(FLock);
      if (FConnected) return;
      if (!onThread()) ended = std::move(FThread);
    }
    // A thread left by a close from its own handler ends its loop at once.
    if (ended.joinable()) ended.join();
    std::lock_guard<std::recursive_mutex> hold(FLock);
    if (FConnected) return;
    const auto name = devicePathFor(FName);
    if (!name) throw EComPort("Port \"" + FName + "\" names no serial device", TPortFailure::NoSuchPort);
    DeviceClaim claim(*name);
    if (!claim.held()) throw EComPort("Unable to open " + FName + ": the port is in use", TPortFailure::InUse);
    // The device namespace, so that COM10 and above open too.
    const std::string path = "\\\\.\\" + *name;
    FHandle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr);
    if (FHandle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      throw EComPort("Unable to open " + FName + ": " + systemMessage(code), failureKind(code));
    }
    try {
      setUp();
    } catch (...) {
      CloseHandle(FHandle);
      FHandle = INVALID_HANDLE_VALUE;
      throw;
    }
    FClaim = std::move(claim);
    FWrites.clear();
    FConnected = true;
    FStopping = false;
    // Only the thread of a handler that closed the port and opens it again
    // is left here; its loop ends once that handler returns.
    if (FThread.joinable()) FThread.detach();
    const unsigned generation = ++FGeneration;
    FThread = std::thread([this, generation] { serve(generation); });
    FThreadId = FThread.get_id();  // before the thread can raise anything: it waits for this lock
  }

  void close() {
    std::thread serving;
    {
      std::lock_guard<std::recursive_mutex> hold(FLock);
      if (FHandle == INVALID_HANDLE_VALUE) return;
      FStopping = true;
      FConnected = false;
      SetEvent(FWake);
      // The mask first: a cleared mask ends the line-event wait, which a
      // cancel alone does not end on every driver.
      SetCommMask(FHandle, 0);
      CancelIoEx(FHandle, nullptr);
      if (!finishPending(FWait->ov, kLineWaitEndMs)) abandon(std::exchange(FWait, std::make_unique<LineWait>()));
      for (auto& write : FWrites)
        if (!finishPending(write->ov, writeEndMs(write->bytes.size()))) abandon(std::move(write));
      CloseHandle(FHandle);
      FHandle = INVALID_HANDLE_VALUE;
      FClaim = DeviceClaim();
      if (!onThread()) serving = std::move(FThread);
    }
    // The writes' events stay until the thread that may wait on them is gone.
    if (!serving.joinable()) return;
    serving.join();
    std::lock_guard<std::recursive_mutex> hold(FLock);
    if (!FConnected) FWrites.clear();
  }

  bool connected() const { return FConnected.load(); }

  // Starts the write and returns; the driver ends it after the write
  // time-out, dropping what is still unsent.
  int write(const std::string& text) {
    std::lock_guard<std::recursive_mutex> hold(FLock);
    if (!FConnected) throw EComPort("Port " + FName + " is not open");
    auto pending = std::make_unique<PendingWrite>();
    pending->bytes = text;
    if (!WriteFile(FHandle, pending->bytes.data(), static_cast<DWORD>(pending->bytes.size()), nullptr,
                   &pending->ov.io)) {
      const DWORD code = GetLastError();
      if (code != ERROR_IO_PENDING) throw EComPort("Write to " + FName + " failed: " + systemMessage(code));
    }
    pending->ov.pending = true;
    FWrites.push_back(std::move(pending));
    SetEvent(FWake);  // the event thread watches the new write's end
    if (FOwner->OnTrace) FOwner->OnTrace(true, text);
    return static_cast<int>(text.size());
  }

  // What is already waiting, up to n characters: the read time-outs make
  // the read return at once.
  std::string read(int n) {
    std::lock_guard<std::recursive_mutex> hold(FLock);
    if (!FConnected || n <= 0) return std::string();
    std::string data(static_cast<size_t>(n), '\0');
    Overlapped ov;
    DWORD got = 0;
    if (!ReadFile(FHandle, &data[0], static_cast<DWORD>(n), &got, &ov.io)) {
      if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(FHandle, &ov.io, &got, TRUE)) got = 0;
    } else {
      GetOverlappedResult(FHandle, &ov.io, &got, FALSE);
    }
    data.resize(got);
    if (FOwner->OnTrace && !data.empty()) FOwner->OnTrace(false, data);
    return data;
  }

 private:
  struct PendingWrite {
    std::string bytes;
    Overlapped ov;
  };

  void setUp() {
    SetupComm(FHandle, TComSettings::InputSize, TComSettings::OutputSize);
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(FHandle, &dcb))
      throw EComPort("Port " + FName + " is not a serial device: " + systemMessage(GetLastError()),
                     TPortFailure::NotSerialDevice);
    applyState();
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutMultiplier = TComSettings::WriteTotalMultiplier;
    timeouts.WriteTotalTimeoutConstant = TComSettings::WriteTotalConstant;
    if (!SetCommTimeouts(FHandle, &timeouts))
      throw EComPort("Port " + FName + ": the time-outs were refused: " + systemMessage(GetLastError()));
    SetCommMask(FHandle, kWatchedEvents);
    // Nothing left over from before this open is read.
    PurgeComm(FHandle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    DWORD lines = 0;
    FCarrierKnown = GetCommModemStatus(FHandle, &lines) != 0;
    FCarrier = (lines & MS_RLSD_ON) != 0;
    FEventsSeen = false;
    FWaitEnded = false;
    FIdle = false;
    FWait->ov.reset();
    FWait->ov.pending = false;
  }

  // A device without modem lines may refuse the line settings; the rest
  // still applies, as it does on the other systems.
  void applyState() {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    GetCommState(FHandle, &dcb);
    fillDcb(dcb, FBaud, FFlow);
    if (SetCommState(FHandle, &dcb)) return;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    SetCommState(FHandle, &dcb);
  }

  // Waits up to its bound for an ended operation to be settled; false when
  // it is still in flight.
  bool finishPending(Overlapped& ov, DWORD boundMs) {
    if (!ov.pending) return true;
    if (WaitForSingleObject(ov.io.hEvent, boundMs) != WAIT_OBJECT_0) return false;
    // The event may be set a moment before the status is written.
    for (int i = 0; i < 100 && !HasOverlappedIoCompleted(&ov.io); ++i) Sleep(1);
    if (!HasOverlappedIoCompleted(&ov.io)) return false;
    ov.pending = false;
    return true;
  }

  void serve(unsigned generation) {
    const auto ended = [this, generation] { return FStopping || generation != FGeneration; };
    for (;;) {
      HANDLE handles[3] = {FWake, nullptr, nullptr};
      DWORD count = 1;
      DWORD pause = INFINITE;
      {
        std::lock_guard<std::recursive_mutex> hold(FLock);
        if (ended()) break;
        pause = armWait();
        if (FWait->ov.pending) handles[count++] = FWait->ov.io.hEvent;
        if (!FWrites.empty()) handles[count++] = FWrites.front()->ov.io.hEvent;
      }
      if (pause != 0) WaitForMultipleObjects(count, handles, FALSE, pause);
      Batch batch;
      {
        std::lock_guard<std::recursive_mutex> hold(FLock);
        if (ended()) break;
        batch = look();
      }
      raise(batch);
    }
  }

  // Starts a wait for line events unless one is in flight, and says how
  // long the thread may then sleep: no limit while the wait is in flight, 0
  // when it ended at once (or was refused), a short pause when the last one
  // ended with no event and nothing waiting, so a device that gives no
  // events is looked at again soon without spinning.
  DWORD armWait() {
    if (FWait->ov.pending) return INFINITE;
    if (FIdle) {
      FIdle = false;
      return kIdlePauseMs;
    }
    FWait->ov.reset();
    FWait->mask = 0;
    FWaitEnded = true;
    if (WaitCommEvent(FHandle, &FWait->mask, &FWait->ov.io)) return 0;
    if (GetLastError() != ERROR_IO_PENDING) {
      FWait->mask = 0;
      return 0;
    }
    FWaitEnded = false;
    FWait->ov.pending = true;
    return INFINITE;
  }

  Batch look() {
    bool waitEnded = FWaitEnded;
    FWaitEnded = false;
    if (FWait->ov.pending && WaitForSingleObject(FWait->ov.io.hEvent, 0) == WAIT_OBJECT_0) {
      DWORD ignored = 0;
      if (!GetOverlappedResult(FHandle, &FWait->ov.io, &ignored, FALSE)) FWait->mask = 0;
      FWait->ov.pending = false;
      waitEnded = true;
    }
    // The system writes the mask of a wait in flight: it is read only once
    // the wait has ended.
    const DWORD mask = waitEnded ? FWait->mask : 0;
    if (waitEnded) FWait->mask = 0;
    FEventsSeen = FEventsSeen || mask != 0;
    Batch batch;
    lookAtWrites(batch, mask);
    DWORD errors = 0;
    COMSTAT status{};
    if (ClearCommError(FHandle, &errors, &status)) batch.waiting = status.cbInQue;
    FIdle = waitEnded && mask == 0 && batch.waiting == 0;
    batch.full = (mask & EV_RX80FULL) != 0 || batch.waiting >= kRx80Mark;
    if (FCarrierKnown && ((mask & EV_RLSD) != 0 || !FEventsSeen)) {
      DWORD lines = 0;
      if (GetCommModemStatus(FHandle, &lines)) {
        const bool carrier = (lines & MS_RLSD_ON) != 0;
        batch.carrierChanged = carrier != FCarrier;
        batch.carrier = carrier;
        FCarrier = carrier;
      }
    }
    return batch;
  }

  // Ended writes leave the queue; a refused one is reported. The output is
  // empty once the last one ended (or, where the device signals it, when
  // the driver says so).
  void lookAtWrites(Batch& batch, DWORD mask) {
    bool ended = false;
    while (!FWrites.empty() && WaitForSingleObject(FWrites.front()->ov.io.hEvent, 0) == WAIT_OBJECT_0) {
      DWORD written = 0;
      if (!GetOverlappedResult(FHandle, &FWrites.front()->ov.io, &written, FALSE)) {
        const DWORD code = GetLastError();
        if (code != ERROR_OPERATION_ABORTED) batch.writeError = "Write to " + FName + " failed: " + systemMessage(code);
      }
      FWrites.pop_front();
      ended = true;
    }
    batch.txEmpty = FWrites.empty() && (FEventsSeen ? (mask & EV_TXEMPTY) != 0 : ended);
  }

  void raise(const Batch& batch) {
    if (!batch.writeError.empty() && FOwner->OnWriteError && !FStopping) FOwner->OnWriteError(batch.writeError);
    if (batch.waiting > 0 && FOwner->OnRxChar && !FStopping) FOwner->OnRxChar(static_cast<int>(batch.waiting));
    if (batch.carrierChanged && FOwner->OnRLSDChange && !FStopping) FOwner->OnRLSDChange(batch.carrier);
    if (batch.full && FOwner->OnRx80Full && !FStopping) FOwner->OnRx80Full();
    if (batch.txEmpty && FOwner->OnTxEmpty && !FStopping) FOwner->OnTxEmpty();
  }

  TComPort* FOwner;
  std::recursive_mutex FLock;
  HANDLE FHandle = INVALID_HANDLE_VALUE;
  HANDLE FWake;
  std::thread FThread;
  std::atomic<std::thread::id> FThreadId{};
  std::atomic<bool> FConnected{false};
  std::atomic<bool> FStopping{false};
  std::atomic<unsigned> FGeneration{0};
  std::string FName = "COM1";
  TBaudRate FBaud = br9600;
  TComFlowControl FFlow = TComFlowControl::designTime();
  DeviceClaim FClaim;
  std::unique_ptr<LineWait> FWait = std::make_unique<LineWait>();
  std::deque<std::unique_ptr<PendingWrite>> FWrites;
  bool FWaitEnded = false;
  bool FIdle = false;
  bool FEventsSeen = false;
  bool FCarrierKnown = false;
  bool FCarrier = false;
};

TComPort::TComPort() { FEngine = new PortEngine(this); }

TComPort::~TComPort() { delete FEngine; }

bool TComPort::onEventThread() const { return FEngine->onThread(); }
void TComPort::SetPort(const std::string& name) { FEngine->setPort(name); }
std::string TComPort::Port() const { return FEngine->port(); }
void TComPort::SetBaudRate(TBaudRate rate) { FEngine->setBaudRate(rate); }
TBaudRate TComPort::BaudRate() const { return FEngine->baudRate(); }
void TComPort::SetFlowControl(const TComFlowControl& flow) { FEngine->setFlowControl(flow); }
TComFlowControl TComPort::FlowControl() const { return FEngine->flowControl(); }
void TComPort::Open() { FEngine->open(); }
void TComPort::Close() { FEngine->close(); }
bool TComPort::Connected() const { return FEngine->connected(); }
int TComPort::WriteStr(const std::string& text) { return FEngine->write(text); }
std::string TComPort::ReadStr(int n) { return FEngine->read(n); }

}  // namespace platform
