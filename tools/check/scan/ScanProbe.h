#pragma once
// One device's probe: AT once at 115200 and, without an answer, once at
// 9600; for a device that answered, its identity through the health
// readers. A device that answers neither AT is written nothing more.
// Every wait is bounded, so a probe ends within kProbeBound whatever the
// device does.
#include <chrono>
#include <string>

#include "tools/check/report/ScanReport.h"

namespace check {

constexpr std::chrono::milliseconds kAtWait{1000};        // per speed
constexpr std::chrono::milliseconds kIdentityWait{2000};  // per identity command
// Both ATs, four identity commands and the ICCID forms, with room to spare.
constexpr std::chrono::milliseconds kProbeBound = 2 * kAtWait + 8 * kIdentityWait;

// Opens the port named `portName` (a COMn of KALVORAN_PORTS, or the
// system's COMn on Windows) and fills the state, speed and identity of
// `result`; an open that fails sets InUse, NotSerial, Missing or
// OpenFailed with the port's reason.
void probeDevice(const std::string& portName, ScanResult& result);

}  // namespace check
