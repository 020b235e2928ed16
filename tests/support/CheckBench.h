#pragma once
// kalvoran-check as a script runs it: a child process in a working
// directory of its own, with a private ports folder of COMn links to
// virtual modems.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/modemsim/VirtualModem.h"

struct CheckOutcome {
  int exitCode = -1;  // -1: it did not end in time, or crashed
  QByteArray out;
  QByteArray err;
  qint64 ms = 0;
};

inline QString details(const CheckOutcome& o) {
  return QString("exit %1\nstdout:\n%2\nstderr:\n%3")
      .arg(o.exitCode)
      .arg(QString::fromUtf8(o.out), QString::fromUtf8(o.err));
}

class CheckBench {
 public:
  modemsim::VirtualModem& plugIn(modemsim::Options options = {}, int com = 4) {
    auto& modem = modems[com];
    modem = std::make_unique<modemsim::VirtualModem>(std::move(options));
    const std::string link = (ports.path() + "/COM" + QString::number(com)).toStdString();
    if (!modem->start(link)) qFatal("virtual modem did not start: %s", modem->errorText().c_str());
    return *modem;
  }

  modemsim::VirtualModem& modem(int com = 4) { return *modems.at(com); }
  // What the modem on COMcom received; nothing when none is plugged in there.
  std::vector<std::string> commands(int com = 4) const {
    const auto found = modems.find(com);
    return found != modems.end() && found->second ? found->second->commands() : std::vector<std::string>();
  }

  void start(QProcess& process, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KALVORAN_PORTS", ports.path());
    environment.remove("QT_QPA_PLATFORM");  // the program chooses offscreen itself
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work.path());
    if (launcher.isEmpty()) {
      process.start(QStringLiteral(KALVORAN_CHECK_EXE), arguments);
      return;
    }
    process.start(launcher.front(), launcher.mid(1) + QStringList{QStringLiteral(KALVORAN_CHECK_EXE)} + arguments);
  }

  // Waits for the process with the event loop running, so that runs going
  // beside it (CheckRuns) have their output read and their end timed
  // meanwhile; a run past timeoutMs is killed.
  CheckOutcome finish(QProcess& process, const QElapsedTimer& clock, int timeoutMs) {
    CheckOutcome outcome;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
      process.kill();
      process.waitForFinished(3000);
      return outcome;
    }
    return outcomeOf(process, clock);
  }

  // What a process that has ended gave: its code (-1 for a crash), its
  // output and how long it took by `clock`.
  static CheckOutcome outcomeOf(QProcess& process, const QElapsedTimer& clock) {
    CheckOutcome outcome;
    outcome.ms = clock.elapsed();
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
  }

  CheckOutcome run(const QStringList& arguments, int timeoutMs = 90000) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    start(process, arguments);
    if (!process.waitForStarted(5000)) return CheckOutcome();
    return finish(process, clock, timeoutMs);
  }

  // Both folders were made.
  bool ready() const { return ports.isValid() && work.isValid(); }

  // A program and its first arguments that run kalvoran-check in their stead
  // (it comes after them, with its own arguments); none: it runs itself.
  QStringList launcher;
  QTemporaryDir ports;
  QTemporaryDir work;
  std::map<int, std::unique_ptr<modemsim::VirtualModem>> modems;
};
