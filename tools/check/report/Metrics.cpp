/*
 * Builds the Prometheus text exposition for a set of port reports. A fixed table of metric
 * families pairs each name and help text with a function that turns one PortReport into zero or
 * more samples. prometheusText walks the families in table order and, inside each family, the
 * ports in the order given. It writes HELP and TYPE lines only for families that produced a line,
 * then appends the recovery metrics. Every label value passes through labelValue, which converts
 * Windows-1252 to UTF-8, or through utf8LabelValue for text that is UTF-8 already.
 */
#include "tools/check/report/Metrics.h"

#include <cstdio>
#include <functional>

#include "tools/check/text/Utf8Text.h"
#include "tools/check/report/InboundReport.h"
#include "tools/check/recovery/RecoveryMetrics.h"

namespace check {

namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;  // name, Windows-1252 value

// One sample's labels other than port, with its value already formatted as the exposition text
// expects.
struct Sample {
  Labels labels;
  std::string value;
  bool utf8Labels = false;  // the label values are UTF-8 already (what the network wrote)
};

// A metric family: its name and help line, and the function that yields its samples for one
// report.
struct Family {
  const char* name;
  const char* help;
  // The family's samples for one port, its port label first.
  std::function<std::vector<Sample>(const PortReport&)> samples;
};

// The port label always comes first, then the sample's labels in their listed order, e.g.
// name{port="COM3",test="at"} 1.
std::string sampleLine(const char* name, const std::string& port, const Sample& sample) {
  std::string line = std::string(name) + "{port=\"" + labelValue(port) + "\"";
  for (const auto& [label, value] : sample.labels)
    line += "," + label + "=\"" + (sample.utf8Labels ? utf8LabelValue(value) : labelValue(value)) + "\"";
  return line + "} " + sample.value + "\n";
}

// Gauges of yes or no are written as 1 or 0.
std::string flag(bool on) { return on ? "1" : "0"; }

// Milliseconds to seconds with three decimals: 1234 becomes "1.234". The value is formatted into a
// 32-byte buffer.
std::string seconds(long long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
  return text;
}

// failures is a pointer to a member of RepeatTally, so one table drives both test_passed and
// test_failures.
struct NamedTest {
  const char* name;
  int index;  // into the self-test's verdicts
  int RepeatTally::*failures;
};
// The order here is the order of the test label in the output.
const NamedTest kTests[] = {
    {"at", modem::kAtTest, &RepeatTally::atFailures},
    {"reading", modem::kListTest, &RepeatTally::readingFailures},
    {"sending", modem::kSendTest, &RepeatTally::sendingFailures},
};

// Every listed state gets a sample, so a one-hot family always lists all of them.
const SimState kSimStates[] = {SimState::Ready, SimState::PinNeeded, SimState::PukNeeded, SimState::NotInserted,
                               SimState::Other};
const Registration kRegistrations[] = {Registration::Home,   Registration::Roaming,       Registration::Searching,
                                       Registration::Denied, Registration::NotRegistered, Registration::Unknown};

// "not inserted" as a label value: "not_inserted".
std::string stateLabel(const char* name) {
  std::string label = name;
  // Only spaces change; other characters are left for labelValue to escape.
  for (char& c : label)
    if (c == ' ') c = '_';
  return label;
}

// One sample per state in the array's order: 1 for the current state and 0 for the rest. A current
// state missing from the array gives all zeros.
template <typename State, size_t N, typename Name>
std::vector<Sample> oneHot(const State (&states)[N], State current, Name name) {
  std::vector<Sample> out;
  for (State state : states) out.push_back({{{"state", stateLabel(name(state))}}, flag(state == current)});
  return out;
}

// An unparsed reply becomes an empty label value, so the sample still appears.
std::string parsedText(const Reading<std::string>& reading) { return reading.parsed() ? reading.value : ""; }

std::vector<Sample> none() { return {}; }

// A SIM field that was asked and read.
template <typename T>
const T* parsedField(const PortReport& r, std::optional<Reading<T>> Health::*field) {
  // Null when there is no health section, the field was not asked (the optional is empty), or its
  // reply did not parse. The pointer points into the report itself.
  if (!r.health || !(*r.health.*field) || !(*r.health.*field)->parsed()) return nullptr;
  return &(*r.health.*field)->value;
}

// count picks used or total, so store_used and store_size share this code. There is one sample per
// memory, in the reply's order.
std::vector<Sample> storeSamples(const PortReport& r, int StoreMemory::*count) {
  std::vector<Sample> out;
  if (const auto* store = parsedField(r, &Health::store))
    for (const StoreMemory& memory : *store)
      out.push_back({{{"memory", memory.memory}}, std::to_string(memory.*count)});
  return out;
}

// Codes the reply gave no count for are skipped. A reply with only pin and puk gives two samples.
std::vector<Sample> pinSamples(const PortReport& r) {
  std::vector<Sample> out;
  const auto* tries = parsedField(r, &Health::pinRetries);
  if (!tries) return out;
  const std::pair<const char*, std::optional<int>> codes[] = {
      {"pin", tries->pin}, {"puk", tries->puk}, {"pin2", tries->pin2}, {"puk2", tries->puk2}};
  for (const auto& [code, left] : codes)
    if (left) out.push_back({{{"code", code}}, std::to_string(*left)});
  return out;
}

// A function-local static, built once on first use. Its order is the order of the families in the
// output.
const std::vector<Family>& families() {
  static const std::vector<Family> kFamilies = {
      {"kalvoran_modem_check_info", "The port's check: setup is the modem model the set-up commands were chosen by.",
       [](const PortReport& r) {
         return std::vector<Sample>{{{{"setup", r.run.modelText}}, "1"}};
       }},
      {"kalvoran_modem_port_open", "Whether the serial port opened (1) or not (0).",
       [](const PortReport& r) {
         // Only PortNotOpened counts as 0; any other failure still means the port opened.
         return std::vector<Sample>{{{}, flag(r.run.failure != modem::TFailure::PortNotOpened)}};
       }},
      {"kalvoran_modem_test_passed",
       "Whether the modem accepted the self-test's command: at (AT), reading (AT+CMGL=?), sending (AT+CMGS=?).",
       [](const PortReport& r) {
         std::vector<Sample> out;
         for (const NamedTest& test : kTests)
           out.push_back({{{"test", test.name}}, flag(r.run.verdicts[test.index] == modem::TVerdict::Success)});
         return out;
       }},
      {"kalvoran_modem_working", "Whether the port's check ended with exit code 0: the modem works and can send.",
       [](const PortReport& r) {
         return std::vector<Sample>{{{}, flag(r.code == kAllSucceeded)}};
       }},
      {"kalvoran_modem_check_exit_code",
       "The port's exit code: 0 works, 1 a test failed, 2 no usable modem, 3 the test send failed, 4 cannot send now.",
       [](const PortReport& r) {
         return std::vector<Sample>{{{}, std::to_string(r.code)}};
       }},
      {"kalvoran_modem_check_duration_seconds", "How long the port's check took.",
       [](const PortReport& r) {
         return std::vector<Sample>{{{}, seconds(r.run.durationMs)}};
       }},
      {"kalvoran_modem_check_runs", "Self-tests run on the port by this check (--repeat).",
       [](const PortReport& r) {
         // Without a repeat tally the family has no sample for this port.
         return r.repeat ? std::vector<Sample>{{{}, std::to_string(r.repeat->runs)}} : none();
       }},
      {"kalvoran_modem_test_failures", "Self-tests of this check in which the test's command failed (--repeat).",
       [](const PortReport& r) {
         std::vector<Sample> out;
         if (r.repeat)
           for (const NamedTest& test : kTests)
             out.push_back({{{"test", test.name}}, std::to_string(*r.repeat.*test.failures)});
         return out;
       }},
      {"kalvoran_modem_info", "The modem's identity as it gives it (AT+CGMI, AT+CGMM, AT+CGSN).",
       [](const PortReport& r) {
         if (!r.health) return none();
         const Health& h = *r.health;
         // One sample even when some replies did not parse; their labels are empty.
         return std::vector<Sample>{{{{"manufacturer", parsedText(h.manufacturer)},
                                      {"model", parsedText(h.model)},
                                      {"imei", parsedText(h.imei)}},
                                     "1"}};
       }},
      {"kalvoran_modem_sim_state", "The SIM's state (AT+CPIN?): 1 for the state it is in.",
       [](const PortReport& r) {
         if (!r.health || !r.health->sim.parsed()) return none();
         // The SIM state is compared against every entry in kSimStates.
         return oneHot(kSimStates, r.health->sim.value.state, simStateName);
       }},
      {"kalvoran_modem_registration_state", "The network registration (AT+CREG?): 1 for the state it is in.",
       [](const PortReport& r) {
         if (!r.health || !r.health->registration.parsed()) return none();
         return oneHot(kRegistrations, r.health->registration.value.state, registrationName);
       }},
      {"kalvoran_modem_signal_csq", "The signal as AT+CSQ gives it: 0 to 31, 99 unknown.",
       [](const PortReport& r) {
         if (!r.health || !r.health->signal.parsed()) return none();
         return std::vector<Sample>{{{}, std::to_string(r.health->signal.value.csq)}};
       }},
      {"kalvoran_modem_signal_dbm", "The received signal strength in dBm (-113 + 2 * CSQ); absent when unknown.",
       [](const PortReport& r) {
         // A parsed signal without a dBm value gives no sample, while signal_csq still reports the
         // raw number.
         if (!r.health || !r.health->signal.parsed() || !r.health->signal.value.dBm) return none();
         return std::vector<Sample>{{{}, std::to_string(*r.health->signal.value.dBm)}};
       }},
      {"kalvoran_modem_operator_info", "The operator the modem is registered with (AT+COPS?): 1.",
       [](const PortReport& r) {
         const Operator* op = parsedField(r, &Health::operatorInfo);
         // An operator reply that parsed but shows no registration gives no sample.
         if (!op || !op->registered()) return none();
         return std::vector<Sample>{{{{"operator", op->name}, {"mcc_mnc", op->mccMnc}}, "1"}};
       }},
      {"kalvoran_modem_sim_info",
       "The SIM's identity: its ICCID and IMSI; a label is empty when its reply did not parse.",
       [](const PortReport& r) {
         const std::string* iccid = parsedField(r, &Health::iccid);
         // The ICCID must have parsed for a sample to appear. The IMSI may then be empty.
         if (!iccid) return none();
         return std::vector<Sample>{{{{"iccid", *iccid}, {"imsi", parsedText(r.health->imsi)}}, "1"}};
       }},
      {"kalvoran_modem_store_used", "Messages in the modem's store, per memory (AT+CPMS?).",
       [](const PortReport& r) { return storeSamples(r, &StoreMemory::used); }},
      {"kalvoran_modem_store_size", "Places in the modem's store, per memory (AT+CPMS?).",
       [](const PortReport& r) { return storeSamples(r, &StoreMemory::total); }},
      {"kalvoran_modem_pin_retries", "Tries left before the code locks (AT+CPINR or AT^CPIN?): pin, puk, pin2, puk2.",
       pinSamples},
      {"kalvoran_modem_inbound_ready",
       "Whether the modem is set to receive (--health): announced or routed, its store neither full nor elsewhere.",
       [](const PortReport& r) {
         // With no inbound section, or a verdict that could not decide, ready has no value and the
         // port gets no sample.
         const std::optional<bool> ready = r.inbound ? inboundVerdict(*r.inbound).ready : std::nullopt;
         return ready ? std::vector<Sample>{{{}, flag(*ready)}} : none();
       }},
      {"kalvoran_modem_inbound_info", "How a new message reaches the terminal and the store it is kept in: 1.",
       [](const PortReport& r) {
         if (!r.inbound) return none();
         return std::vector<Sample>{
             {{{"route", routeName(*r.inbound)}, {"store", receivingStoreName(*r.inbound)}}, "1"}};
       }},
      {"kalvoran_modem_balance", "The balance the operator's USSD answer gave (--ussd), in its currency as written.",
       [](const PortReport& r) {
         if (!r.ussd || !r.ussd->balance) return none();
         // The amount is written as the value exactly as the answer gave it.
         Sample sample{{{"currency", r.ussd->balance->currency}}, r.ussd->balance->amount};
         // The currency text is UTF-8 already, so it must not be converted from Windows-1252 a
         // second time.
         sample.utf8Labels = true;
         return std::vector<Sample>{sample};
       }},
      {"kalvoran_modem_delivery_confirmed",
       "Whether the network reported every part of the test send delivered (--wait-report).",
       [](const PortReport& r) {
         // Only ports whose delivery proof ran get a sample; proofConfirmed decides whether it is
         // 1.
         return r.delivery ? std::vector<Sample>{{{}, flag(proofConfirmed(*r.delivery))}} : none();
       }},
      {"kalvoran_modem_loopback_returned", "Whether the message to the modem's own number came back (--loopback).",
       [](const PortReport& r) {
         return r.loopback ? std::vector<Sample>{{{}, flag(r.loopback->returned)}} : none();
       }},
      {"kalvoran_modem_loopback_round_trip_seconds",
       "From the loopback message's send to the arrival of its last part; absent when it did not come back.",
       [](const PortReport& r) {
         // The round trip is reported only for a loopback message that came back, so a failed one
         // leaves no zero duration.
         return r.loopback && r.loopback->returned ? std::vector<Sample>{{{}, seconds(r.loopback->roundTripMs)}}
                                                   : none();
       }},
      {"kalvoran_modem_pair_sent",
       "Whether the port sent its token to its partner (--pair, --pairs); peer is the partner's port.",
       [](const PortReport& r) {
         // Only when the partner was ready; otherwise the port gets no sample, not a 0.
         return r.pairOut && r.pairOut->partnerReady
                    ? std::vector<Sample>{{{{"peer", r.pairOut->toPort}}, flag(r.pairOut->sent)}}
                    : none();
       }},
      {"kalvoran_modem_pair_received",
       "Whether the partner's token arrived, announced, at the port (--pair, --pairs); peer is the sender's port.",
       [](const PortReport& r) {
         // Only when the partner sent; the value is 1 unless pairArrivalFailed says the arrival
         // failed.
         return r.pairIn && r.pairIn->partnerSent
                    ? std::vector<Sample>{{{{"peer", r.pairIn->fromPort}}, flag(!pairArrivalFailed(*r.pairIn))}}
                    : none();
       }},
  };
  return kFamilies;
}

}  // namespace

std::string labelValue(const std::string& text) { return utf8LabelValue(utf8OfWin1252(text)); }

std::string utf8LabelValue(const std::string& text) {
  std::string out;
  // The text is made valid UTF-8 first and only then escaped, so each escape applies to the
  // finished text.
  for (char byte : validUtf8(text)) {
    if (byte == '\\')
      out += "\\\\";
    else if (byte == '"')
      out += "\\\"";
    else if (byte == '\n')
      out += "\\n";
    else
      out += byte;
  }
  return out;
}

// A port with nothing for a family adds nothing to it, and a family with no lines at all is left
// out entirely.
std::string prometheusText(const std::vector<PortReport>& reports) {
  std::string out;
  for (const Family& family : families()) {
    std::string lines;
    for (const PortReport& result : reports)
      for (const Sample& sample : family.samples(result)) lines += sampleLine(family.name, result.run.portText, sample);
    if (lines.empty()) continue;
    out += std::string("# HELP ") + family.name + " " + family.help + "\n";
    out += std::string("# TYPE ") + family.name + " gauge\n" + lines;
  }
  // Only ports with a recovery report are passed on, paired with their port text. labelValue goes
  // along so those labels are escaped the same way.
  std::vector<std::pair<std::string, const recovery::RecoveryReport*>> recovered;
  for (const PortReport& result : reports)
    if (result.recovery) recovered.emplace_back(result.run.portText, &*result.recovery);
  return out + recovery::recoveryMetricsText(recovered, labelValue);
}

}  // namespace check
