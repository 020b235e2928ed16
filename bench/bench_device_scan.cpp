// kalvoran-check --scan over 64 virtual modems of which half never answer:
// the scan's wall time (limit 3 s: every probe runs at once, and a silent
// device costs one bounded AT wait per speed) and the process's peak
// resident memory, for a few rounds.
//   kalvoran-bench-device-scan [--devices N] [--rounds N]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/modemsim/VirtualModem.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int devices = 64, rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--devices") == 0) devices = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  QTemporaryDir folder;
  std::vector<std::unique_ptr<modemsim::VirtualModem>> modems;
  QStringList arguments{"--scan"};
  for (int i = 0; i < devices; ++i) {
    modemsim::Options options;
    options.silent = i % 2 == 1;
    options.profile = options.silent ? "" : "HUAWEI_E1750";
    modems.push_back(std::make_unique<modemsim::VirtualModem>(options));
    const QString link = folder.filePath("modem" + QString::number(i));
    if (!modems.back()->start(link.toStdString())) {
      std::fprintf(stderr, "modem %d did not start: %s\n", i, modems.back()->errorText().c_str());
      return 1;
    }
    arguments << link;
  }
  std::printf("kalvoran-check --scan, %d devices, %d of them silent (limit 3000 ms)\n", devices, devices / 2);
  for (int round = 1; round <= rounds; ++round) {
    QProcess scan;
    QElapsedTimer clock;
    clock.start();
    scan.start(QStringLiteral(KALVORAN_CHECK_EXE), arguments);
    if (!scan.waitForFinished(60000)) return 1;
    const qint64 ms = clock.elapsed();
    const int lines = scan.readAllStandardOutput().count('\n');
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("round %d: %lld ms, %d lines, exit %d, peak resident %ld KB\n", round, static_cast<long long>(ms),
                lines, scan.exitCode(), usage.ru_maxrss);
    for (auto& modem : modems) modem->discardUnread();
  }
  return 0;
}
