#pragma once
// The recovery ladder: its steps in order, which of them a fault class
// climbs, the reboot command of each maker, and the commands the ladder
// never sends. Pure.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/recovery/FaultClass.h"

namespace check::recovery {

// In the order they are climbed; a higher step is never tried before a lower.
enum class Step { Escape, Reopen, DataEscape, Radio, Reboot, UsbReset, UsbReauth, PortPower };

std::string stepName(Step step);  // "escape", "data-escape", "usb-reset", ...
std::optional<Step> stepNamed(const std::string& name);
const std::vector<Step>& allSteps();

// Reboot and above: the steps the once-per-30-minutes limit and the
// back-off hold, and the flapping latch forbids.
bool isHeavy(Step step);
bool isUsbLevel(Step step);
// The steps around which --before-reset and --after-reset run: radio and up.
bool runsHooks(Step step);

constexpr Step kDefaultUpTo = Step::Reboot;

// What the plan needs besides the class.
struct PlanFacts {
  Step upTo = kDefaultUpTo;
  bool radioBlocksLine = false;  // the model's AT+CFUN=0 blocks the line: radio uses AT+CFUN=4
  bool portPowerListed = false;  // the port is listed in --port-power-map
  bool radioAllowed = true;      // no-network's once an hour, sim-fault's once (Limits decide)
};

// The steps to try for a class, lowest first, none above facts.upTo; the
// USB steps only when upTo names them, port-power only for a listed port.
// Busy and sim-locked get none: the one is waited for, the other reported.
std::vector<Step> planFor(FaultClass faultClass, const PlanFacts& facts);

// The model's own reboot command, by the manufacturer and model as the
// modem gives them (AT+CGMI, AT+CGMM); AT+CFUN=1,1 where none is known.
std::string rebootCommandFor(const std::string& manufacturer, const std::string& model);

// Whether the model's AT+CFUN=0 blocks the serial line until a hard reset
// (the Siemens and Cinterion family, the Neoway M590).
bool radioBlocksLineFor(const std::string& manufacturer, const std::string& model);

// The radio cycle's two commands: {"AT+CFUN=0", "AT+CFUN=1"}, or with 4 in
// place of 0 where 0 blocks the line.
std::vector<std::string> radioCommands(bool radioBlocksLine);

// Whether the ladder may send this command at all: never a factory reset
// (AT&F), a power-down, a PIN, a message deletion or a Ctrl-Z.
bool ladderMaySend(const std::string& command);

}  // namespace check::recovery
