// A rack of sample results as the runner would fill them: one port of each
// kind the exit codes tell apart, with and without health, one with labels
// that need escaping. The metrics table, promtool and node_exporter all read it.
#pragma once

#include <string>
#include <vector>

#include "tools/check/HealthReplies.h"
#include "tools/check/RackReport.h"

namespace racktest {

inline check::Health healthOf(const char* cpin, const char* creg, const char* csq) {
  return check::parseHealth({std::string("\r\nWAVECOM MODEM\r\n\r\nOK\r\n"),
                             std::string("\r\n MULTIBAND  900E  1800 \r\n\r\nOK\r\n"),
                             std::string("\r\n657e09gg.Q2406B 1266500 070606 17:06\r\n\r\nOK\r\n"),
                             std::string("\r\n350744001234563\r\n\r\nOK\r\n"), std::string(cpin),
                             std::string("\r\n510101234567891\r\n\r\nOK\r\n"), std::string(creg), std::string(csq),
                             std::string("\r\n+CSCA: \"+6281100000\",145\r\n\r\nOK\r\n")});
}

inline check::PortResult port(const char* text, int exitCode, bool opened, check::Verdict verdict) {
  check::PortResult r;
  r.portText = text;
  r.modelText = "WAVECOM";
  r.opened = opened;
  r.at = r.reading = r.sending = verdict;
  r.atField = verdict == check::Verdict::Success ? "SUCCESS\r\n" : "";
  r.durationMs = 1234;
  r.exitCode = exitCode;
  return r;
}

// Ports 4 to 10: works with health (its message delivered and looped
// back), PIN-locked (neither), unregistered, no modem,
// port refused, a test failed (with --repeat), and a quoted model.
inline std::vector<check::PortResult> sampleRack() {
  using check::Verdict;
  const char* ok = "\r\n+CPIN: READY\r\n\r\nOK\r\n";
  const char* home = "\r\n+CREG: 0,1\r\n\r\nOK\r\n";
  std::vector<check::PortResult> rack;
  rack.push_back(port("4", 0, true, Verdict::Success));
  rack.back().health = healthOf(ok, home, "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  rack.back().deliveryConfirmed = true;
  rack.back().loopbackReturned = true;
  rack.back().loopbackRoundTripMs = 1840;
  rack.push_back(port("5", 0, true, Verdict::Success));
  rack.back().deliveryConfirmed = false;
  rack.back().loopbackReturned = false;
  rack.back().health = healthOf("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", home, "\r\n+CSQ: 6,99\r\n\r\nOK\r\n");
  rack.push_back(port("6", 0, true, Verdict::Success));
  rack.back().health = healthOf(ok, "\r\n+CREG: 2,2\r\n\r\nOK\r\n", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n");
  rack.push_back(port("7", 2, true, Verdict::None));
  rack.back().atField = "Modem ERROR COM 7";
  rack.push_back(port("8", 2, false, Verdict::None));
  rack.back().atField = "Error Access com 8";
  rack.push_back(port("9", 1, true, Verdict::Success));
  rack.back().sending = Verdict::Failed;
  rack.back().repeat = check::RepeatTally{20, 0, 0, 1};
  rack.push_back(port("10", 0, true, Verdict::Success));
  rack.back().modelText = "My \"rack\" \\ modem\nB";
  return rack;
}

}  // namespace racktest
