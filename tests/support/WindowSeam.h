#pragma once
// The one door tests and benchmarks have to the window's private state: its
// port, the flag that stops exchanges, and whether START TEST started a worker.
#include "shell/percobaan.h"

struct WindowSeam {
  static platform::TComPort& port(TFRMain& form) { return form.ComPort1; }
  static bool stopped(const TFRMain& form) { return form.FStopped; }
  static void setStopped(TFRMain& form, bool stopped) { form.FStopped = stopped; }
  static bool workerStarted(const TFRMain& form) { return form.FWorker != nullptr; }
};
