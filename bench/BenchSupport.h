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
#include "tests/support/ModemDesk.h"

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

// The serial tests' desk: a ports folder and working directory of our own,
// a virtual modem linked into it, a window open on it.
using ::ModemDesk;

[[noreturn]] inline void fail(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(1);
}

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
