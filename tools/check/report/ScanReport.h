#pragma once
// What a scan found on one device, and its line of text or JSON.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/replies/HealthReplies.h"
#include "tools/check/replies/SerialDevices.h"

namespace check {

enum class ScanState {
  Answers,     // an OK (or an error line) to AT at `baud`
  Silent,      // nothing at all to AT at either speed
  Garbage,     // bytes came, but no AT reply among them
  InUse,       // another program holds it; never opened
  NotSerial,   // no serial tty (a file, a console, the null device ...)
  Missing,     // the path leads nowhere
  OpenFailed,  // a serial tty that would not open for another reason
};

struct ScanResult {
  std::string device;    // as named or listed
  std::string realPath;  // every link resolved; empty when it leads nowhere
  ScanState state = ScanState::Missing;
  std::string reason;  // why skipped or not opened
  std::optional<int> baud;
  size_t otherBytes = 0;  // bytes that came but made no AT reply
  std::optional<serial::UsbPlace> usb;
  std::vector<serial::Holder> holders;
  Reading<std::string> manufacturer, model, imei, imsi, iccid;
};

const char* scanStateName(ScanState state);  // "answers", "silent", "garbage", "in use", ...

// "/dev/ttyUSB2  answers at 115200  usb 1-1.2 interface 2 (12d1:1506)
// manufacturer huawei, model E3372, IMEI ..., IMSI ..., ICCID ...".
std::string scanLine(const ScanResult& result);
// One JSON object, without a line end.
std::string scanJson(const ScanResult& result);

}  // namespace check
