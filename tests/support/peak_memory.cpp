// kalvoran-test-peak FILE PROGRAM [ARGUMENT...]
//
// Runs PROGRAM and writes its peak resident memory, in KB, to FILE; exits as
// PROGRAM did. A test process that holds virtual modems cannot read this
// itself: a child it forks counts the memory it shared with the test process
// until it ran its program, so its getrusage(RUSAGE_CHILDREN) follows the
// test's own size. Forked from this small process, the peak is the
// program's own.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kalvoran-test-peak FILE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const pid_t launcher = getpid();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("kalvoran-test-peak: fork");
    return 2;
  }
  if (child == 0) {
    // A test that kills this launcher on its time-out kills the program too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != launcher) _exit(127);
    execv(argv[2], argv + 2);
    std::perror("kalvoran-test-peak: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("kalvoran-test-peak: wait");
      return 2;
    }
  }
  if (std::FILE* file = std::fopen(argv[1], "w")) {
    std::fprintf(file, "%ld\n", usage.ru_maxrss);
    std::fclose(file);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  const int signal = WTERMSIG(status);
  std::signal(signal, SIG_DFL);
  raise(signal);
  return 128 + signal;
}
