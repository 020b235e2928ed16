#pragma once
// A desk for serial tests and benchmarks: a private ports folder
// (KALVORAN_PORTS) and working directory, a virtual modem linked into it as
// COMn, and a window whose port is open on it.
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>
#include <string>

#include "shell/ControlText.h"
#include "shell/percobaan.h"
#include "tests/support/WindowSeam.h"
#include "tools/modemsim/VirtualModem.h"

class ModemDesk {
 public:
  ModemDesk() {
    if (!dir.isValid()) qFatal("no temporary folder");
    qputenv("KALVORAN_PORTS", dir.path().toUtf8());
    QDir::setCurrent(dir.path());
  }

  // A modem on COM<n>; replaces any earlier one.
  modemsim::VirtualModem& plugIn(modemsim::Options options = {}, int com = 4) {
    modem.reset();
    modem = std::make_unique<modemsim::VirtualModem>(std::move(options));
    if (!modem->start(portPath(com))) qFatal("virtual modem did not start: %s", modem->errorText().c_str());
    return *modem;
  }

  void unplug() { modem.reset(); }

  std::string portPath(int com) const { return (dir.path() + "/COM" + QString::number(com)).toStdString(); }

  // A window, never shown, whose port is open on COM<n> for exchanges made
  // on the calling thread; `trace` sees the port's traffic.
  static std::unique_ptr<TFRMain> openWindow(int com = 4, platform::TComPort::TraceHandler trace = {}) {
    auto form = std::make_unique<TFRMain>("com=" + std::to_string(com));
    WindowSeam::setStopped(*form, false);
    WindowSeam::port(*form).OnTrace = std::move(trace);
    WindowSeam::port(*form).SetPort("COM" + std::to_string(com));
    WindowSeam::port(*form).Open();
    return form;
  }

  QTemporaryDir dir;
  std::unique_ptr<modemsim::VirtualModem> modem;
};

// The three result fields as one text, "AT|reading|sending", for short
// comparisons.
inline std::string verdicts(TFRMain& f) { return textOf(f.sat) + "|" + textOf(f.sread) + "|" + textOf(f.ssend); }
