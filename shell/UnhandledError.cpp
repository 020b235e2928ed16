#include "shell/UnhandledError.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <mutex>

#include "platform/Win1252.h"

namespace {
std::mutex g_reporterLock;
UnhandledErrorReporter g_reporter;
}  // namespace

UnhandledErrorReporter setUnhandledErrorReporter(UnhandledErrorReporter reporter) {
  std::lock_guard<std::mutex> hold(g_reporterLock);
  std::swap(g_reporter, reporter);
  return reporter;
}

void reportUnhandledError(QWidget* parent, const std::string& message) {
  UnhandledErrorReporter reporter;
  {
    std::lock_guard<std::mutex> hold(g_reporterLock);
    reporter = g_reporter;
  }
  if (reporter) {
    reporter(message);
    return;
  }
  QMessageBox::critical(parent, QApplication::applicationDisplayName(), platform::fromWin1252(message));
}

void runGuarded(QWidget* parent, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    reportUnhandledError(parent, error.what());
  } catch (...) {
    reportUnhandledError(parent, "Unknown error");
  }
}
