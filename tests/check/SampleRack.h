// A rack of sample reports as the runner would fill them: one port of each
// kind the exit codes tell apart, with and without health, one with labels
// that need escaping. The metrics table, promtool and node_exporter all read it.
#pragma once

#include <string>
#include <vector>

#include "tools/check/replies/HealthReplies.h"
#include "tools/check/report/PortReport.h"

namespace racktest {

inline check::Health healthOf(const char* cpin, const char* creg, const char* csq) {
  return check::parseHealth({std::string("\r\nWAVECOM MODEM\r\n\r\nOK\r\n"),
                             std::string("\r\n MULTIBAND  900E  1800 \r\n\r\nOK\r\n"),
                             std::string("\r\n657e09gg.Q2406B 1266500 070606 17:06\r\n\r\nOK\r\n"),
                             std::string("\r\n350744001234563\r\n\r\nOK\r\n"), std::string(cpin),
                             std::string("\r\n510101234567891\r\n\r\nOK\r\n"), std::string(creg), std::string(csq),
                             std::string("\r\n+CSCA: \"+6281100000\",145\r\n\r\nOK\r\n")});
}

inline check::PortReport port(const char* text, int exitCode, bool opened, modem::TVerdict verdict) {
  check::PortReport r;
  r.run.portText = text;
  r.run.modelText = "WAVECOM";
  if (!opened) r.run.failure = modem::TFailure::PortNotOpened;
  for (modem::TVerdict& each : r.run.verdicts) each = verdict;
  r.finalAtField = verdict == modem::TVerdict::Success ? "SUCCESS\r\n" : "";
  r.run.durationMs = 1234;
  r.code = static_cast<check::ExitCode>(exitCode);
  return r;
}

// A test send's proof of one part, delivered or still pending.
inline check::DeliveryProof delivery(bool delivered) {
  check::DeliveryProof proof;
  proof.parts.resize(1);
  proof.parts[0].state = delivered ? check::PartDelivery::State::Delivered : check::PartDelivery::State::Pending;
  return proof;
}

inline check::LoopbackProof loopback(bool returned, long long roundTripMs) {
  check::LoopbackProof proof;
  proof.returned = returned;
  proof.roundTripMs = roundTripMs;
  return proof;
}

// Ports 4 to 10: works with health (its message delivered and looped
// back), PIN-locked (neither), unregistered, no modem,
// port refused, a test failed (with --repeat), and a quoted model; each
// as its finish leaves it (the health rule applied).
inline std::vector<check::PortReport> sampleRack() {
  using modem::TVerdict;
  const char* ok = "\r\n+CPIN: READY\r\n\r\nOK\r\n";
  const char* home = "\r\n+CREG: 0,1\r\n\r\nOK\r\n";
  std::vector<check::PortReport> rack;
  rack.push_back(port("4", 0, true, TVerdict::Success));
  rack.back().health = healthOf(ok, home, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  rack.back().delivery = delivery(true);
  rack.back().loopback = loopback(true, 1840);
  rack.push_back(port("5", 0, true, TVerdict::Success));
  rack.back().delivery = delivery(false);
  rack.back().loopback = loopback(false, 0);
  rack.back().health = healthOf("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", home, "\r\n+CSQ: 6,99\r\n\r\nOK\r\n");
  rack.push_back(port("6", 0, true, TVerdict::Success));
  rack.back().health = healthOf(ok, "\r\n+CREG: 2,2\r\n\r\nOK\r\n", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n");
  rack.push_back(port("7", 2, true, TVerdict::NotRun));
  rack.back().finalAtField = "Modem ERROR COM 7";
  rack.push_back(port("8", 2, false, TVerdict::NotRun));
  rack.back().finalAtField = "Error Access com 8";
  rack.push_back(port("9", 1, true, TVerdict::Success));
  rack.back().run.verdicts[modem::kSendTest] = TVerdict::Failed;
  rack.back().repeat = check::RepeatTally{20, 0, 0, 1};
  rack.push_back(port("10", 0, true, TVerdict::Success));
  rack.back().run.modelText = "My \"rack\" \\ modem\nB";
  for (check::PortReport& report : rack) report.code = check::settledCode(report);
  return rack;
}

}  // namespace racktest
