#pragma once
// An interrupt that asks a run to end: Ctrl-C or SIGTERM on Linux; Ctrl-C,
// Ctrl-Break, closing the console or a log-off or shut-down on Windows. While
// one of these lives, such an interrupt only sets a number that the run looks
// at between its events; a second Ctrl-C ends the process at once, as
// without it. On Linux a file-size limit (SIGXFSZ) no longer ends the
// process either: the write that passes it fails instead. The number is the POSIX signal's (2 for Ctrl-C, 15 for the
// others on Windows), so exit codes read alike on both. Windows ends the
// process once a console close, log-off or shut-down has been handled: the
// handling waits until this ends (the run's report settled), up to 4.5 s of
// the 5 s Windows gives.
namespace platform {

class Interruption {
 public:
  Interruption();
  ~Interruption();
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  // 0 until an interrupt came, then its signal number.
  int signal() const;
};

}  // namespace platform
