#include "shell/percobaan.h"

// The port is closed here, on the calling thread, so the caller's next
// exchange finds it closed; the window changes follow on the window's thread.
void TFRMain::ShowModemError(const std::string& message) {
  try {
    if (ComPort1.Connected()) ComPort1.Close();
  } catch (...) {
    // A failed close changes nothing of what follows.
  }
  SetFieldText(sat, message);
  EnableStartTest();
}
