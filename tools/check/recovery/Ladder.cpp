/*
 * Maps each fault class to its ordered recovery steps and supplies the AT commands those steps
 * send. The Step enum's order is the climb order, so planFor filters classSteps' list against
 * facts.upTo by plain comparison, and isHeavy, isUsbLevel and runsHooks are thresholds on that
 * same order. rebootCommandFor and radioBlocksLineFor match the modem's upper-cased
 * self-description by substring. ladderMaySend screens any command by its prefix.
 */
#include "tools/check/recovery/Ladder.h"

#include "tools/check/recovery/NameTable.h"

#include <algorithm>
#include <cctype>

namespace check::recovery {

namespace {

// allSteps lists the steps in this row order.
constexpr Named<Step> kSteps[] = {
    {Step::Escape, "escape"},        {Step::Reopen, "reopen"},        {Step::DataEscape, "data-escape"},
    {Step::Radio, "radio"},          {Step::Reboot, "reboot"},        {Step::UsbReset, "usb-reset"},
    {Step::UsbReauth, "usb-reauth"}, {Step::PortPower, "port-power"},
};

// The makers' reboot commands as their modems take them (the peers'
// drivers send the same). Matched on the manufacturer's or model's text,
// upper-cased; the first row that matches wins, so the exceptions come first.
struct RebootRow {
  const char* maker;  // in AT+CGMI's answer
  const char* model;  // in AT+CGMM's answer; empty: any
  const char* command;
};

// Rows are searched top to bottom by substring, so a model-specific row must come before its
// maker's catch-all. A HUAWEI MU736 hits the first row and gets AT+CFUN=16; any other HUAWEI falls
// to the second row and gets AT^RESET.
constexpr RebootRow kReboots[] = {
    {"HUAWEI", "MU736", "AT+CFUN=16"},  // its ^RESET does not reset
    {"HUAWEI", "", "AT^RESET"},        {"SIMCOM", "", "AT+CRESET"},    {"TELIT", "", "AT#REBOOT"},
    {"SIERRA", "", "AT!RESET"},        {"U-BLOX", "", "AT+CFUN=16"},   {"INTEL", "", "AT+CFUN=16"},
    {"FIBOCOM", "", "AT+CFUN=15"},     {"NOVATEL", "", "AT+CFUN=6"},   {"SIEMENS", "M20", "AT^SRESET"},
    {"CINTERION", "", "AT+CFUN=1,1"},  {"QUECTEL", "", "AT+CFUN=1,1"},
};

constexpr const char* kGenericReboot = "AT+CFUN=1,1";

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Each list is lowest step first, so that planFor's order follows the enum. Busy and SimLocked
// break out of the switch to an empty list. `with` appends the shared USB tail to a class's own
// steps.
std::vector<Step> classSteps(FaultClass faultClass) {
  using S = Step;
  const std::vector<S> usb = {S::UsbReset, S::UsbReauth, S::PortPower};
  auto with = [](std::vector<S> v, const std::vector<S>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  switch (faultClass) {
    case FaultClass::PortGone:
      return usb;
    case FaultClass::PortDead:
      return with({S::Reopen}, usb);
    case FaultClass::Silent:
      return with({S::Escape, S::Reopen, S::Reboot}, usb);
    case FaultClass::PromptStuck:
      return {S::Escape, S::Reopen};
    case FaultClass::DataMode:
      return {S::Escape, S::Reopen, S::DataEscape};
    case FaultClass::CommandWedged:
      return with({S::Escape, S::Reopen, S::Radio, S::Reboot}, usb);
    case FaultClass::NoNetwork:
    case FaultClass::SimFault:
      return {S::Escape, S::Reopen, S::Radio};
    case FaultClass::Busy:
    case FaultClass::SimLocked:
      break;
  }
  return {};
}

}  // namespace

std::string stepName(Step step) { return nameIn(kSteps, step); }

std::optional<Step> stepNamed(const std::string& name) { return valueIn(kSteps, name); }

const std::vector<Step>& allSteps() {
  static const std::vector<Step> all = valuesIn(kSteps);
  return all;
}

bool isHeavy(Step step) { return step >= Step::Reboot; }
bool isUsbLevel(Step step) { return step >= Step::UsbReset; }
bool runsHooks(Step step) { return step >= Step::Radio; }

std::vector<Step> planFor(FaultClass faultClass, const PlanFacts& facts) {
  std::vector<Step> plan;
  // Traced for Silent with the default facts (upTo Reboot): Escape, Reopen and Reboot pass, and
  // the three USB steps are dropped as above upTo. With upTo PortPower but an unlisted port, the
  // plan is Escape, Reopen, Reboot, UsbReset, UsbReauth.
  for (Step step : classSteps(faultClass)) {
    if (step > facts.upTo) continue;
    if (step == Step::Radio && !facts.radioAllowed) continue;
    if (step == Step::PortPower && !facts.portPowerListed) continue;
    plan.push_back(step);
  }
  return plan;
}

std::string rebootCommandFor(const std::string& manufacturer, const std::string& model) {
  const std::string maker = upper(manufacturer);
  const std::string device = upper(model);
  for (const RebootRow& row : kReboots) {
    if (maker.find(row.maker) == std::string::npos) continue;
    // An empty model string starts with its terminator, so that row matches any model.
    if (*row.model != '\0' && device.find(row.model) == std::string::npos) continue;
    return row.command;
  }
  return kGenericReboot;
}

bool radioBlocksLineFor(const std::string& manufacturer, const std::string& model) {
  const std::string maker = upper(manufacturer);
  const std::string device = upper(model);
  return maker.find("SIEMENS") != std::string::npos || maker.find("CINTERION") != std::string::npos ||
         device.find("M590") != std::string::npos;
}

std::vector<std::string> radioCommands(bool radioBlocksLine) {
  return {radioBlocksLine ? "AT+CFUN=4" : "AT+CFUN=0", "AT+CFUN=1"};
}

// Commands are upper-cased, then matched by prefix: rfind at position 0 only tests the start. So
// "at+cpin=1234" is refused while "AT+CPIN?" passes. A Ctrl-Z anywhere in the command refuses it.
// "AT+CFUN=0," refuses only the two-argument form, so the radio cycle's plain AT+CFUN=0 still
// passes.
bool ladderMaySend(const std::string& command) {
  const std::string c = upper(command);
  if (c.find('\x1a') != std::string::npos) return false;
  static const char* const refused[] = {"AT&F",       "AT+CPIN=", "AT+CPWD", "AT+CMGD", "AT+CPOF",    "AT^SMSO",
                                        "AT+CPWROFF", "AT+QPOWD", "AT^SMSO", "AT+CLCK", "AT+CFUN=0,", "AT+CMAR"};
  for (const char* prefix : refused)
    if (c.rfind(prefix, 0) == 0) return false;
  return true;
}

}  // namespace check::recovery
