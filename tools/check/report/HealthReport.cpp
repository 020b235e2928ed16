/*
 * Renders a Health record, the answers to the --health commands, as text lines or as one JSON
 * object. Each field is a Reading, and its state picks the output. readingJson and readingValue
 * treat the unanswered, unparsed and busy cases the same way for every field. They call the
 * field's own show function, one per value type, only for a parsed value. The nine identity and
 * state fields always appear; the operator, ICCID, message store and PIN tries follow only when
 * their optional is set.
 */
#include "tools/check/report/HealthReport.h"

#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"
#include "tools/check/replies/SimReplies.h"

namespace check {

namespace {

// Unanswered gives null, and an unparsed or busy reply gives an object with its raw text under
// "unparsed" or "busy". A reader can thus tell a modem that said nothing from one that said
// something unreadable.
template <typename T, typename Show>
std::string readingJson(const Reading<T>& reading, Show show) {
  switch (reading.state) {
    case ReadingState::Unanswered:
      return "null";
    case ReadingState::Unparsed:
      return JsonObject().add("unparsed", jsonString(reading.text)).text();
    case ReadingState::Busy:
      return JsonObject().add("busy", jsonString(reading.text)).text();
    case ReadingState::Parsed:
      break;
  }
  return show(reading.value);
}

std::string textJson(const std::string& value) { return jsonString(value); }

std::string optionalNumber(const std::optional<int>& value) { return value ? std::to_string(*value) : "null"; }

std::string simJson(const Sim& sim) {
  // An unknown SIM state keeps the modem's own code under "other"; a known state is written as its
  // name alone.
  if (sim.state == SimState::Other) return JsonObject().add("other", jsonString(sim.code)).text();
  return jsonString(simStateName(sim.state));
}

std::string registrationJson(const NetworkRegistration& registration) {
  // Both lac and ci are written when either is known, so one of them can be an empty string.
  const bool located = !registration.lac.empty() || !registration.ci.empty();
  return JsonObject()
      .add("state", jsonString(registrationName(registration.state)))
      .add("stat", std::to_string(registration.stat))
      .addIf(located, "lac", jsonString(registration.lac))
      .addIf(located, "ci", jsonString(registration.ci))
      .text();
}

std::string signalJson(const Signal& signal) {
  return JsonObject().add("csq", std::to_string(signal.csq)).add("dBm", optionalNumber(signal.dBm)).text();
}

template <typename T, typename Show>
std::string readingValue(const Reading<T>& reading, Show show) {
  switch (reading.state) {
    case ReadingState::Unanswered:
      return "unanswered";
    case ReadingState::Unparsed:
      return "not understood: " + displayText(reading.text);
    case ReadingState::Busy:
      // The busy text is only the +CME ERROR's argument, so the prefix is put back here for
      // display.
      return "busy (+CME ERROR: " + displayText(reading.text) + ")";
    case ReadingState::Parsed:
      break;
  }
  return show(reading.value);
}

template <typename T, typename Show>
std::string readingLine(const char* name, const Reading<T>& reading, Show show) {
  return std::string(name) + ": " + readingValue(reading, show) + "\n";
}

std::string asShown(const std::string& value) { return displayText(value); }

std::string simText(const Sim& sim) {
  return std::string(simStateName(sim.state)) + " (" + displayText(sim.code) + ")";
}

std::string registrationText(const NetworkRegistration& registration) {
  return std::string(registrationName(registration.state)) + " (" + std::to_string(registration.stat) + ")";
}

std::string signalText(const Signal& signal) {
  // Example: csq 20 with dBm -73 gives "20 (-73 dBm)"; with no dBm it gives "20 (unknown)".
  return std::to_string(signal.csq) + (signal.dBm ? " (" + std::to_string(*signal.dBm) + " dBm)" : " (unknown)");
}

std::string operatorJson(const Operator& op) {
  return JsonObject()
      .add("name", jsonStringOrNull(op.name))
      .add("mccMnc", jsonStringOrNull(op.mccMnc))
      .add("act", optionalNumber(op.act))
      .text();
}

std::string storeJson(const std::vector<StoreMemory>& store) {
  std::string out;
  // Objects are joined with ", " inside brackets, so an empty store gives "[]".
  for (const StoreMemory& memory : store)
    out += (out.empty() ? "" : ", ") + JsonObject()
                                           .add("memory", jsonString(memory.memory))
                                           .add("used", std::to_string(memory.used))
                                           .add("total", std::to_string(memory.total))
                                           .text();
  return "[" + out + "]";
}

std::string pinRetriesJson(const PinRetries& tries) {
  return JsonObject()
      .add("pin", optionalNumber(tries.pin))
      .add("puk", optionalNumber(tries.puk))
      .add("pin2", optionalNumber(tries.pin2))
      .add("puk2", optionalNumber(tries.puk2))
      .text();
}

std::string operatorText(const Operator& op) {
  // When registered() is false this gives "none chosen". Otherwise it shows the name, falling back
  // to the MCC/MNC, adds the MCC/MNC in brackets when both are known, and then the access
  // technology number.
  if (!op.registered()) return "none chosen";
  std::string out = op.name.empty() ? op.mccMnc : displayText(op.name);
  if (!op.name.empty() && !op.mccMnc.empty()) out += " (" + op.mccMnc + ")";
  return op.act ? out + ", AcT " + std::to_string(*op.act) : out;
}

std::string pinRetriesText(const PinRetries& tries) {
  // A count the modem did not give shows as "?", for example "PIN 3, PUK 10, PIN2 ?, PUK2 ?".
  const auto count = [](const std::optional<int>& n) { return n ? std::to_string(*n) : std::string("?"); };
  return "PIN " + count(tries.pin) + ", PUK " + count(tries.puk) + ", PIN2 " + count(tries.pin2) + ", PUK2 " +
         count(tries.puk2);
}

// The SIM fields, when they were asked, in JSON and in text.
void addSimFields(JsonObject& out, const Health& health) {
  // A SIM field that was not asked leaves its key out of the JSON altogether rather than writing
  // null, unlike the nine fields above it.
  if (health.operatorInfo) out.add("operator", readingJson(*health.operatorInfo, operatorJson));
  if (health.iccid) out.add("iccid", readingJson(*health.iccid, textJson));
  if (health.store) out.add("store", readingJson(*health.store, storeJson));
  if (health.pinRetries) out.add("pinRetries", readingJson(*health.pinRetries, pinRetriesJson));
}

std::string simFieldsText(const Health& health) {
  std::string out;
  if (health.operatorInfo) out += readingLine("Operator", *health.operatorInfo, operatorText);
  if (health.iccid) out += readingLine("ICCID", *health.iccid, asShown);
  if (health.store) out += readingLine("Message store", *health.store, storeText);
  if (health.pinRetries) out += readingLine("PIN tries", *health.pinRetries, pinRetriesText);
  return out;
}

}  // namespace

// Each field gives one line ending in a line feed, and the SIM fields come last, in the same order
// as in the JSON.
std::string healthText(const Health& health) {
  return readingLine("Manufacturer", health.manufacturer, asShown) + readingLine("Model", health.model, asShown) +
         readingLine("Revision", health.revision, asShown) + readingLine("IMEI", health.imei, asShown) +
         readingLine("SIM", health.sim, simText) + readingLine("IMSI", health.imsi, asShown) +
         readingLine("Registration", health.registration, registrationText) +
         readingLine("Signal", health.signal, signalText) +
         readingLine("Service centre", health.serviceCentre, asShown) + simFieldsText(health);
}

std::string healthJson(const Health& health) {
  JsonObject out;
  // The keys keep this fixed order, and addSimFields appends its keys only after serviceCentre.
  out.add("manufacturer", readingJson(health.manufacturer, textJson))
      .add("model", readingJson(health.model, textJson))
      .add("revision", readingJson(health.revision, textJson))
      .add("imei", readingJson(health.imei, textJson))
      .add("sim", readingJson(health.sim, simJson))
      .add("imsi", readingJson(health.imsi, textJson))
      .add("registration", readingJson(health.registration, registrationJson))
      .add("signal", readingJson(health.signal, signalJson))
      .add("serviceCentre", readingJson(health.serviceCentre, textJson));
  addSimFields(out, health);
  return out.text();
}

// Exported string-reading forms, so that a single text reading renders exactly as it does inside
// the report.
std::string textReadingValue(const Reading<std::string>& reading) {
  return readingValue(reading, [](const std::string& value) { return displayText(value); });
}

std::string textReadingJson(const Reading<std::string>& reading) { return readingJson(reading, textJson); }

}  // namespace check
