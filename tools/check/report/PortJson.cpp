/*
 * Builds the JSON form of one port's report in two shapes. jsonReport and jsonLine both begin with
 * selfTestMembers and end with withSessions, so the fields they share keep the same names and
 * order. jsonLine places its extra members in between: exit code, opened, timing, repeat, health
 * and inbound. Each optional section appears only when its field in the report is set.
 */
#include "tools/check/report/PortJson.h"

#include "tools/check/text/ByteText.h"
#include "tools/check/report/HealthReport.h"
#include "tools/check/text/JsonObject.h"
#include "tools/check/report/InboundReport.h"
#include "tools/check/report/ReceiveReport.h"
#include "tools/check/recovery/RecoveryJson.h"

namespace check {

namespace {

// A verdict that verdictName has no name for is written as null.
std::string verdictJson(modem::TVerdict verdict) {
  const auto name = verdictName(verdict);
  return name ? jsonString(*name) : "null";
}

std::string sendJson(const SendOutcome& send) {
  return JsonObject()
      .add("number", jsonString(send.number))
      .add("result", jsonBool(send.sent))
      .add("durationMs", std::to_string(send.durationMs))
      .text();
}

// Nests the counts, e.g. {"runs":10,"failures":{"at":0,"reading":1,"sending":2}}.
std::string repeatJson(const RepeatTally& repeat) {
  const std::string failures = JsonObject()
                                   .add("at", std::to_string(repeat.atFailures))
                                   .add("reading", std::to_string(repeat.readingFailures))
                                   .add("sending", std::to_string(repeat.sendingFailures))
                                   .text();
  return JsonObject().add("runs", std::to_string(repeat.runs)).add("failures", failures).text();
}

// The fields every form begins with, in the order a reader expects them.
JsonObject selfTestMembers(const PortReport& report) {
  const SelfTest& run = report.run;
  JsonObject object;
  object.add("port", jsonString(run.portText))
      .add("model", jsonString(run.modelText))
      .add("at", verdictJson(run.verdicts[modem::kAtTest]))
      .add("reading", verdictJson(run.verdicts[modem::kListTest]))
      .add("sending", verdictJson(run.verdicts[modem::kSendTest]))
      .add("atField", jsonString(report.finalAtField))
      .add("reason", jsonStringOrNull(reasonOf(run, report.send)))
      .add("durationMs", std::to_string(run.durationMs));
  return object;
}

// The USSD answer's and the proofs' fields, which end every form.
std::string withSessions(JsonObject& object, const PortReport& report) {
  if (report.ussd) object.add("ussd", ussdJson(*report.ussd));
  if (report.delivery) object.add("delivery", deliveryJson(*report.delivery));
  if (report.loopback) object.add("loopback", loopbackJson(*report.loopback));
  if (report.receive) object.add("receive", receiveJson(*report.receive));
  // The pair object appears when either side ran. addIf leaves out the missing side, so its empty
  // placeholder is never written.
  if (report.pairOut || report.pairIn)
    object.add("pair",
               JsonObject()
                   .addIf(report.pairOut.has_value(), "out", report.pairOut ? pairSendJson(*report.pairOut) : "")
                   .addIf(report.pairIn.has_value(), "in", report.pairIn ? pairArrivalJson(*report.pairIn) : "")
                   .text());
  if (report.recovery) object.add("recovery", recovery::recoveryJson(*report.recovery));
  if (!report.modelHint.empty()) object.add("modelHint", jsonString(report.modelHint));
  // Closes the object and adds the line feed that makes each report one line.
  return object.text() + "\n";
}

}  // namespace

std::string jsonReport(const PortReport& report) {
  JsonObject object = selfTestMembers(report);
  if (report.send) object.add("send", sendJson(*report.send));
  return withSessions(object, report);
}

std::string jsonLine(const PortReport& report) {
  JsonObject object = selfTestMembers(report);
  // opened is false only when the port did not open at all.
  object.add("exitCode", std::to_string(report.code))
      .add("opened", jsonBool(report.run.failure != modem::TFailure::PortNotOpened));
  // selfTestMs is written only when the run recorded it.
  if (report.run.selfTestMs) object.add("selfTestMs", std::to_string(*report.run.selfTestMs));
  if (report.send) object.add("send", sendJson(*report.send));
  if (report.repeat) object.add("repeat", repeatJson(*report.repeat));
  if (report.health) object.add("health", healthJson(*report.health));
  if (report.inbound) object.add("inbound", inboundJson(*report.inbound));
  return withSessions(object, report);
}

}  // namespace check
