#include "tools/check/scan/ScanProbe.h"

#include <condition_variable>
#include <mutex>

#include "platform/ComPort.h"
#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/SimReplies.h"

namespace check {

namespace {

// What the port received, the last few kilobytes of it (a device streaming
// garbage costs no more) and how much came in all.
class Received {
 public:
  static constexpr size_t kKept = 4096;

  void add(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(FLock);
    FBytes += bytes;
    if (FBytes.size() > kKept) FBytes.erase(0, FBytes.size() - kKept);
    FTotal += bytes.size();
    FArrived.notify_all();
  }

  void forget() {
    std::lock_guard<std::mutex> lock(FLock);
    FBytes.clear();
  }

  // The bytes once they hold a final result line for `command`, or once
  // the wait is over; `answered` says which.
  std::string awaitFinal(const std::string& command, std::chrono::milliseconds wait, bool& answered) {
    std::unique_lock<std::mutex> lock(FLock);
    answered = FArrived.wait_for(lock, wait, [&] { return at::readReply(FBytes, command).final.has_value(); });
    return FBytes;
  }

  size_t total() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTotal;
  }

 private:
  std::mutex FLock;
  std::condition_variable FArrived;
  std::string FBytes;
  size_t FTotal = 0;
};

class ProbeLine {
 public:
  explicit ProbeLine(const std::string& portName) {
    FPort.SetPort(portName);
    FPort.SetFlowControl([] {
      platform::TComFlowControl flow;
      flow.ControlDTR = platform::dtrEnable;
      flow.ControlRTS = platform::rtsEnable;
      return flow;
    }());
    FPort.OnRxChar = [this](int count) { FReceived.add(FPort.ReadStr(count)); };
  }
  ~ProbeLine() { FPort.Close(); }

  void open(platform::TBaudRate rate) {
    FPort.SetBaudRate(rate);
    FPort.Open();
  }

  Reply ask(const std::string& command, std::chrono::milliseconds wait) {
    FReceived.forget();
    FPort.WriteStr(command + "\r");
    bool answered = false;
    const std::string bytes = FReceived.awaitFinal(command, wait, answered);
    return answered ? Reply(bytes) : std::nullopt;
  }

  size_t received() { return FReceived.total(); }

 private:
  Received FReceived;
  platform::TComPort FPort;
};

ScanState stateOfFailure(platform::TPortFailure kind) {
  switch (kind) {
    case platform::TPortFailure::InUse:
      return ScanState::InUse;
    case platform::TPortFailure::NotSerialDevice:
      return ScanState::NotSerial;
    case platform::TPortFailure::NoSuchPort:
      return ScanState::Missing;
    case platform::TPortFailure::Other:
      break;
  }
  return ScanState::OpenFailed;
}

void readIdentity(ProbeLine& line, ScanResult& result) {
  result.manufacturer = parseIdentity(line.ask("AT+CGMI", kIdentityWait), "AT+CGMI");
  result.model = parseIdentity(line.ask("AT+CGMM", kIdentityWait), "AT+CGMM");
  result.imei = parseImei(line.ask("AT+CGSN", kIdentityWait));
  result.imsi = parseImsi(line.ask("AT+CIMI", kIdentityWait));
  // The ICCID forms in turn, up to the first that reads; a time-out ends
  // the chain, as a modem that does not answer one answers no other sooner.
  for (const char* command : kIccidCommands) {
    const Reply reply = line.ask(command, kIdentityWait);
    result.iccid = parseIccid(reply, command);
    if (!reply || result.iccid.parsed()) break;
  }
}

}  // namespace

void probeDevice(const std::string& portName, ScanResult& result) {
  try {
    ProbeLine line(portName);
    for (const auto& [rate, baud] : {std::pair{platform::br115200, 115200}, std::pair{platform::br9600, 9600}}) {
      line.open(rate);
      if (line.ask("AT", kAtWait)) {
        result.state = ScanState::Answers;
        result.baud = baud;
        readIdentity(line, result);
        return;
      }
    }
    result.otherBytes = line.received();
    result.state = result.otherBytes == 0 ? ScanState::Silent : ScanState::Garbage;
  } catch (const platform::EComPort& failure) {
    result.state = stateOfFailure(failure.Kind());
    result.reason = failure.what();
  }
}

}  // namespace check
