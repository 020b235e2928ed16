// Prints the metrics of ports whose networks sent what strict readers
// refuse, for `promtool check metrics`: a currency of bytes that are no
// UTF-8 (under AT+CSCS="UTF-8" the modem passes on whatever came), an
// amount of 400 digits, and one that fits. Each answer goes through the
// USSD reader as a port's would.
#include <iostream>
#include <string>
#include <vector>

#include "SampleRack.h"
#include "tools/check/replies/UssdReplies.h"
#include "tools/check/report/Metrics.h"

namespace {

check::PortReport answered(const char* port, const std::string& text, const char* pattern) {
  check::PortReport report = racktest::port(port, 0, true, modem::TVerdict::Success);
  report.ussd = check::readUssd("*888#", true, "\r\n+CUSD: 0,\"" + text + "\",15\r\n\r\nOK\r\n", "OK", "UTF-8",
                                std::string(pattern));
  return report;
}

}  // namespace

int main() {
  std::vector<check::PortReport> rack;
  rack.push_back(answered("4", "Saldo 5 \xC3(\xFF\xED\xA0\x80", "Saldo ([0-9]+) (.+)"));
  rack.push_back(answered("5", "Saldo " + std::string(400, '9') + " Rp", "Saldo ([0-9]+) (Rp)"));
  rack.push_back(answered("6", "Saldo 12 Rp", "Saldo ([0-9]+) (Rp)"));
  std::cout << check::prometheusText(rack);
  return 0;
}
