#include "platform/Interruption.h"

#include <csignal>
#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {

volatile std::sig_atomic_t gSignal = 0;

#ifdef _WIN32
// Runs on a thread of its own that the system starts; returning TRUE keeps
// the process alive so the run can end in order. A second Ctrl-C is left to
// the system's default, which ends the process.
BOOL WINAPI noteConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && gSignal != 0) return FALSE;
  gSignal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  return TRUE;
}
#else
extern "C" void noteSignal(int signo) { gSignal = signo; }

struct sigaction gOldInt {};
struct sigaction gOldTerm {};
#endif

}  // namespace

Interruption::Interruption() {
  gSignal = 0;
#ifdef _WIN32
  SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = noteSignal;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the process at once
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &gOldInt);
  sigaction(SIGTERM, &action, &gOldTerm);
#endif
}

Interruption::~Interruption() {
#ifdef _WIN32
  SetConsoleCtrlHandler(noteConsoleEvent, FALSE);
#else
  sigaction(SIGINT, &gOldInt, nullptr);
  sigaction(SIGTERM, &gOldTerm, nullptr);
#endif
}

int Interruption::signal() const { return gSignal; }

}  // namespace platform
