/*
 * Writes one scanned device as a text line or a JSON object: its name, its state with that state's
 * detail, its USB place and, only for an answering device, its identity readings and the model
 * box's item. Both forms take the readings from identityOf and the item from modemItemOf, so they
 * stay in step; scanStateName gives the state words for JSON and for skipped lines.
 */
#include "tools/check/report/ScanReport.h"

#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"
#include "tools/check/report/HealthReport.h"
#include "tools/check/report/ModelHint.h"

namespace check {

namespace {

std::string stateText(const ScanResult& result) {
  switch (result.state) {
    case ScanState::Answers:
      // value_or(0) prints 0 when no baud was recorded.
      return "answers at " + std::to_string(result.baud.value_or(0));
    case ScanState::Silent:
      return "silent (no answer to AT at 115200 or 9600)";
    case ScanState::Garbage:
      return "no AT reply (" + std::to_string(result.otherBytes) + " bytes of other data)";
    case ScanState::InUse: {
      std::string text = "in use";
      for (size_t i = 0; i < result.holders.size(); ++i)
        text +=
            (i == 0 ? " by " : ", ") + result.holders[i].name + " (pid " + std::to_string(result.holders[i].pid) + ")";
      return text;
    }
    default:
      // NotSerial, Missing and OpenFailed end here, each with its state name and the scan's
      // reason: "skipped: missing (leads to no device)".
      return std::string("skipped: ") + scanStateName(result.state) + " (" + result.reason + ")";
  }
}

// A port that is a whole device (Windows names no interface for it) shows none.
std::string usbText(const serial::UsbPlace& usb) {
  // A negative interface means none, so that part is left out: "usb 1-1.2 (12d1:1506)".
  std::string text = "usb " + displayText(usb.device) +
                     (usb.interface < 0 ? std::string() : " interface " + std::to_string(usb.interface)) + " (" +
                     usb.vendorId + ":" + usb.productId;
  if (!usb.serial.empty()) text += " serial " + displayText(usb.serial);
  return text + ")";
}

std::string usbJson(const serial::UsbPlace& usb) {
  return JsonObject()
      .add("device", jsonString(usb.device))
      .add("interface", usb.interface < 0 ? "null" : std::to_string(usb.interface))
      .add("vendorId", jsonString(usb.vendorId))
      .add("productId", jsonString(usb.productId))
      .add("serial", jsonString(usb.serial))
      .add("idPath", jsonString(usb.idPath))
      .text();
}

std::string holdersJson(const std::vector<serial::Holder>& holders) {
  std::string out = "[";
  // Objects joined by ", " inside brackets; no holders gives "[]".
  for (size_t i = 0; i < holders.size(); ++i)
    out += std::string(i == 0 ? "" : ", ") +
           JsonObject().add("pid", std::to_string(holders[i].pid)).add("name", jsonString(holders[i].name)).text();
  return out + "]";
}

struct NamedReading {
  const char* textName;
  const char* jsonName;
  // A reference into the ScanResult given to identityOf, so the list is only usable while that
  // result lives.
  const Reading<std::string>& reading;
};

std::vector<NamedReading> identityOf(const ScanResult& result) {
  return {{"manufacturer", "manufacturer", result.manufacturer},
          {"model", "model", result.model},
          {"IMEI", "imei", result.imei},
          {"IMSI", "imsi", result.imsi},
          {"ICCID", "iccid", result.iccid}};
}

// The model box's item that fits the maker the device names: "modem=SIEMENS".
std::string modemItemOf(const ScanResult& result) {
  // Empty when the maker's reading did not parse or modelForMaker names no model for it; then no
  // item is shown.
  const std::string model = result.manufacturer.parsed() ? modelForMaker(result.manufacturer.value) : std::string();
  return model.empty() ? model : "modem=" + model;
}

}  // namespace

const char* scanStateName(ScanState state) {
  switch (state) {
    case ScanState::Answers:
      return "answers";
    case ScanState::Silent:
      return "silent";
    case ScanState::Garbage:
      return "garbage";
    case ScanState::InUse:
      return "in use";
    case ScanState::NotSerial:
      return "not serial";
    case ScanState::Missing:
      return "missing";
    case ScanState::OpenFailed:
      // OpenFailed, and any value outside the enum, fall through to "open failed".
      break;
  }
  return "open failed";
}

std::string scanLine(const ScanResult& result) {
  std::string line = displayName(result.device) + "  " + stateText(result);
  if (result.usb) line += "  " + usbText(*result.usb);
  // Only an answering device gets identity readings and a model item; other lines end after state
  // and USB place.
  if (result.state != ScanState::Answers) return line;
  std::string identity;
  for (const NamedReading& named : identityOf(result))
    identity += std::string(identity.empty() ? "  " : ", ") + named.textName + " " + textReadingValue(named.reading);
  const std::string item = modemItemOf(result);
  return line + identity + (item.empty() ? "" : "  " + item);
}

std::string scanJson(const ScanResult& result) {
  JsonObject out;
  out.add("device", jsonString(result.device))
      .add("realPath", jsonString(result.realPath))
      .add("state", jsonString(scanStateName(result.state)))
      .addIf(!result.reason.empty(), "reason", jsonString(result.reason))
      .add("baud", result.baud ? std::to_string(*result.baud) : "null")
      .addIf(result.state == ScanState::Garbage, "otherBytes", std::to_string(result.otherBytes))
      .addIf(result.state == ScanState::InUse, "holders", holdersJson(result.holders))
      .add("usb", result.usb ? usbJson(*result.usb) : "null");
  if (result.state == ScanState::Answers)
    for (const NamedReading& named : identityOf(result)) out.add(named.jsonName, textReadingJson(named.reading));
  // The item is sought only for an answering device and is left out when empty.
  const std::string item = result.state == ScanState::Answers ? modemItemOf(result) : std::string();
  out.addIf(!item.empty(), "modemItem", jsonString(item));
  return out.text();
}

}  // namespace check
