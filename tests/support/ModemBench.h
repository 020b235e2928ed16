#pragma once
// A bench for serial tests: a private ports folder (KALVORAN_PORTS) and
// working directory, a virtual modem linked into it as COMn, and helpers to
// run a window's exchanges against it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <string>

#include "shell/ControlText.h"
#include "tests/support/Shown.h"
#include "shell/percobaan.h"
#include "tools/modemsim/VirtualModem.h"
#include "tests/support/WindowSeam.h"

Q_DECLARE_METATYPE(std::string)

class ModemBench {
 public:
  ModemBench() {
    qputenv("KALVORAN_PORTS", dir.path().toUtf8());
    QDir::setCurrent(dir.path());
  }

  // A modem on COM<n>; replaces any earlier one.
  modemsim::VirtualModem& plugIn(modemsim::Options options = {}, int com = 4) {
    modem.reset();
    modem = std::make_unique<modemsim::VirtualModem>(std::move(options));
    const bool started = modem->start(portPath(com));
    if (!started) qFatal("virtual modem did not start: %s", modem->errorText().c_str());
    return *modem;
  }

  std::string portPath(int com) const { return (dir.path() + "/COM" + QString::number(com)).toStdString(); }

  // A window whose port is open on COM<n>, ready for exchanges.
  std::unique_ptr<TFRMain> openWindow(int com = 4) {
    auto form = std::make_unique<TFRMain>("com=" + std::to_string(com));
    WindowSeam::setStopped(*form, false);
    WindowSeam::port(*form).SetPort("COM" + std::to_string(com));
    WindowSeam::port(*form).Open();
    return form;
  }

  // START TEST through the window with the command line, then the run to
  // its end with every hand-over applied.
  std::unique_ptr<TFRMain> runSelfTest(const std::string& argument, int timeoutMs = 60000) {
    auto form = std::make_unique<TFRMain>(argument);
    if (!form->WaitForSequence(timeoutMs)) qWarning("self-test did not end in time");
    return form;
  }

  std::string logText(const std::string& name = "debug4.txt") const {
    QFile f(dir.path() + "/" + QString::fromStdString(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  QTemporaryDir dir;
  std::unique_ptr<modemsim::VirtualModem> modem;
};

// One exchange, timed, on the calling thread.
struct TimedReply {
  std::string reply;
  qint64 ms;
};
inline TimedReply exchange(TFRMain& form, const std::string& command, int timeOut,
                           const std::string& ok = "OK\r\n", const std::string& error = "ERROR",
                           std::string initial = "<unset>") {
  QElapsedTimer clock;
  clock.start();
  form.SendATCommand(command, timeOut, ok, error, initial);
  return {initial, clock.elapsed()};
}
