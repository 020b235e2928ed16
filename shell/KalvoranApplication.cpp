#include "shell/KalvoranApplication.h"

#include <exception>

#include "shell/UnhandledError.h"

KalvoranApplication::KalvoranApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName("Kalvoran");
  setApplicationDisplayName("Kalvoran");
  setQuitOnLastWindowClosed(true);
}

bool KalvoranApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    reportUnhandledError(nullptr, error.what());
  } catch (...) {
    reportUnhandledError(nullptr, "Unknown error");
  }
  return false;
}
