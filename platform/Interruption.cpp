#include "platform/Interruption.h"

#include <csignal>
#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {

volatile std::sig_atomic_t gSignal = 0;

#ifdef _WIN32
// Set once the run has wound down (its report settled): the interruption
// it watched ends then.
HANDLE gWoundDown = nullptr;
// Windows ends the process as soon as the handler of a console close, a
// log-off or a shut-down returns, and in any case about 5 s after the
// event: the handler waits a little less than that for the run to wind
// down.
constexpr DWORD kWindDownMs = 4500;

// Runs on a thread of its own that the system starts; returning TRUE keeps
// the process alive so the run can end in order. A second Ctrl-C is left to
// the system's default, which ends the process.
BOOL WINAPI noteConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && gSignal != 0) return FALSE;
  gSignal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (ending && gWoundDown) WaitForSingleObject(gWoundDown, kWindDownMs);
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
  if (!gWoundDown) gWoundDown = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(gWoundDown);
  SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = noteSignal;
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the process at once
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &gOldInt);
  sigaction(SIGTERM, &action, &gOldTerm);
  // Past a file-size limit a write fails (EFBIG) instead of killing the
  // process, so a file being written is removed and the reason told.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

Interruption::~Interruption() {
#ifdef _WIN32
  SetEvent(gWoundDown);
  SetConsoleCtrlHandler(noteConsoleEvent, FALSE);
#else
  sigaction(SIGINT, &gOldInt, nullptr);
  sigaction(SIGTERM, &gOldTerm, nullptr);
#endif
}

int Interruption::signal() const { return gSignal; }

}  // namespace platform
