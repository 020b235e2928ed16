#pragma once
// What the benchmark programs share: figures over repeats, resident memory,
// the offscreen platform, and a private ports folder with the in-process
// virtual modem linked into it as COMn.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shell/percobaan.h"
#include "tools/modemsim/VirtualModem.h"
#include "tests/support/WindowSeam.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Median, least and greatest of a set of samples.
struct Figures {
  double median = 0, min = 0, max = 0;
  size_t count = 0;
};

inline Figures figuresOf(std::vector<double> samples) {
  Figures f;
  f.count = samples.size();
  if (samples.empty()) return f;
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  f.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  f.min = samples.front();
  f.max = samples.back();
  return f;
}

// The sample below which `share` (0..1) of the samples lie.
inline double quantileOf(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t at = std::min(samples.size() - 1, static_cast<size_t>(share * static_cast<double>(samples.size())));
  return samples[at];
}

// VmRSS of this process in KB, -1 when /proc cannot tell.
inline long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The window is never put on a screen: Qt's offscreen platform, unless the
// caller chose one.
inline void useOffscreenPlatform() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A ports folder (KALVORAN_PORTS) and working directory of our own, and a
// virtual modem linked into it.
class ModemDesk {
 public:
  ModemDesk() {
    if (!FDir.isValid()) fail("no temporary folder");
    qputenv("KALVORAN_PORTS", FDir.path().toUtf8());
    QDir::setCurrent(FDir.path());
  }

  // A modem on COM<n>, replacing any earlier one.
  modemsim::VirtualModem& plugIn(modemsim::Options options = {}, int com = 4) {
    FModem.reset();
    FModem = std::make_unique<modemsim::VirtualModem>(std::move(options));
    const std::string link = (FDir.path() + "/COM" + QString::number(com)).toStdString();
    if (!FModem->start(link)) fail("the virtual modem did not start: " + FModem->errorText());
    return *FModem;
  }

  void unplug() { FModem.reset(); }
  modemsim::VirtualModem& modem() { return *FModem; }

  // A window, never shown, whose port is open on COM<n> for exchanges made
  // on the calling thread. `trace` sees the port's traffic.
  static std::unique_ptr<TFRMain> openWindow(int com = 4, platform::TComPort::TraceHandler trace = {}) {
    auto form = std::make_unique<TFRMain>("com=" + std::to_string(com));
    WindowSeam::setStopped(*form, false);
    WindowSeam::port(*form).OnTrace = std::move(trace);
    WindowSeam::port(*form).SetPort("COM" + std::to_string(com));
    WindowSeam::port(*form).Open();
    return form;
  }

  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(1);
  }

 private:
  QTemporaryDir FDir;
  std::unique_ptr<modemsim::VirtualModem> FModem;
};

// Runs the window's events until START TEST is enabled again, which the
// worker hands over right after the last verdict, or until `timeoutMs`.
// Every hand-over wakes the loop, so the end is seen when it is applied.
// `tick`, when given, is called at least every `tickMs` meanwhile.
template <class Tick>
bool runUntilStartTestEnabled(TFRMain& form, int timeoutMs, int tickMs, Tick tick) {
  QTimer wake;
  wake.start(tickMs);
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!form.Button1->isEnabled() && Clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick();
  }
  return form.Button1->isEnabled();
}

inline bool runUntilStartTestEnabled(TFRMain& form, int timeoutMs) {
  return runUntilStartTestEnabled(form, timeoutMs, 50, [] {});
}

}  // namespace bench
