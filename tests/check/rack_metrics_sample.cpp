// Prints the Prometheus text of the sample rack, for `promtool check metrics`
// and for the node_exporter test, which writes it with --output's writer:
//   rack_metrics_sample            the text on standard output
//   rack_metrics_sample FILE       the text written atomically to FILE
#include <cstdio>
#include <iostream>

#include "SampleRack.h"
#include "platform/AtomicFile.h"
#include "tools/check/report/Metrics.h"

int main(int argc, char** argv) {
  const std::string text = check::prometheusText(racktest::sampleRack());
  if (argc < 2) {
    std::cout << text;
    return 0;
  }
  const std::string error = check::writeFileAtomically(argv[1], text);
  if (!error.empty()) std::cerr << error << "\n";
  return error.empty() ? 0 : 1;
}
