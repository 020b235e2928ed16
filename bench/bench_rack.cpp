// kalvoran-check over racks of virtual modems that answer after 200 ms each:
// wall time and peak resident memory of the one process for 1, 8, 32, 64
// and 256 ports checked at once (--jobs as many), beside one port (with
// --rounds, that many rounds and the median ratios); then --repeat over one
// port, its resident memory and open descriptors sampled as the runs go by.
//   kalvoran-bench-rack [--delay MS] [--repeat N] [--rounds N]
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/modemsim/VirtualModem.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRackSizes[] = {1, 8, 32, 64, 256};

struct Finished {
  int status = -1;
  double wallMs = 0;
  long peakKb = 0;
};

pid_t spawnCheck(const std::vector<std::string>& arguments, const std::string& portsFolder) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KALVORAN_PORTS=", 15) != 0) environment.emplace_back(*e);
  environment.push_back("KALVORAN_PORTS=" + portsFolder);
  std::vector<char*> argv{const_cast<char*>(KALVORAN_CHECK_EXE)}, envp;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, KALVORAN_CHECK_EXE, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

Finished waitFor(pid_t pid, Clock::time_point started) {
  Finished f;
  rusage usage{};
  int status = 0;
  if (wait4(pid, &status, 0, &usage) == pid) {
    f.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    f.peakKb = usage.ru_maxrss;
  }
  return f;
}

// VmRSS of a process in KB, and its open descriptors; -1 when /proc cannot tell.
long residentKbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

int openFdsOf(pid_t pid) {
  DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!folder) return -1;
  int count = 0;
  while (dirent* entry = readdir(folder))
    if (entry->d_name[0] != '.') ++count;
  closedir(folder);
  return count;
}

class Rack {
 public:
  Rack(int ports, int delayMs) {
    for (int i = 0; i < ports; ++i) {
      modemsim::Options options;
      options.replyDelayMs = delayMs;
      FModems.push_back(std::make_unique<modemsim::VirtualModem>(options));
      const std::string link = (FFolder.path() + "/COM" + QString::number(i + 1)).toStdString();
      if (!FModems.back()->start(link)) {
        std::fprintf(stderr, "virtual modem %d did not start: %s\n", i + 1, FModems.back()->errorText().c_str());
        std::exit(1);
      }
    }
  }
  std::string folder() const { return FFolder.path().toStdString(); }

 private:
  QTemporaryDir FFolder;
  std::vector<std::unique_ptr<modemsim::VirtualModem>> FModems;
};

Finished checkRack(int ports, int delayMs) {
  Rack rack(ports, delayMs);
  const auto started = Clock::now();
  const std::string count = std::to_string(ports);
  const pid_t pid = spawnCheck({"--json", "--jobs", count, "--ports", "1-" + count, "modem=WAVECOM"}, rack.folder());
  return waitFor(pid, started);
}

// One round: each rack beside one port checked in the same minute, so that
// the ratios hold even while other work slows the machine.
std::vector<double> scaleRound(int delayMs) {
  std::printf("%6s %10s %8s %12s %8s %18s\n", "ports", "wall ms", "ratio", "peak RSS MB", "exit", "RSS per extra port");
  std::vector<double> ratios;
  double oneWall = 0;
  long onePeak = 0;
  for (int ports : kRackSizes) {
    const Finished f = checkRack(ports, delayMs);
    if (ports == 1) {
      oneWall = f.wallMs;
      onePeak = f.peakKb;
    }
    const double perExtraKb = ports > 1 ? double(f.peakKb - onePeak) / (ports - 1) : 0;
    ratios.push_back(f.wallMs / oneWall);
    std::printf("%6d %10.0f %8.2f %12.1f %8d %15.0f KB\n", ports, f.wallMs, ratios.back(), f.peakKb / 1024.0, f.status,
                perExtraKb);
  }
  std::printf("a second process for one port: %.1f MB peak\n", onePeak / 1024.0);
  return ratios;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void scale(int delayMs, int rounds) {
  std::printf(
      "ports checked at once, each modem answering after %d ms (goals: wall(64)/wall(1) <= 1.2, "
      "wall(256)/wall(1) <= 1.3 and at most 200 KB per extra port)\n",
      delayMs);
  std::vector<std::vector<double>> ratiosBySize(std::size(kRackSizes));
  for (int round = 0; round < rounds; ++round) {
    const std::vector<double> ratios = scaleRound(delayMs);
    for (size_t i = 0; i < ratios.size(); ++i) ratiosBySize[i].push_back(ratios[i]);
  }
  if (rounds < 2) return;
  std::printf("median ratio over %d rounds:", rounds);
  for (size_t i = 1; i < std::size(kRackSizes); ++i)
    std::printf(" %d ports %.2f%s", kRackSizes[i], medianOf(ratiosBySize[i]),
                i + 1 < std::size(kRackSizes) ? "," : "\n");
}

void repeatFlatness(int runs) {
  Rack rack(1, 0);
  const auto started = Clock::now();
  const pid_t pid = spawnCheck({"--json", "--repeat", std::to_string(runs), "com=1"}, rack.folder());
  std::printf("\n--repeat %d over one port: resident memory and open descriptors as the runs go by\n", runs);
  std::printf("%8s %10s %8s\n", "seconds", "RSS KB", "fds");
  long firstKb = -1, lastKb = -1;
  int firstFds = -1, lastFds = -1;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) != 0) break;  // ended (and reaped)
    const long kb = residentKbOf(pid);
    const int fds = openFdsOf(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (kb > 0) {
      if (firstKb < 0 && seconds > 2) {
        firstKb = kb;
        firstFds = fds;
      }
      lastKb = kb;
      lastFds = fds;
      std::printf("%8.1f %10ld %8d\n", seconds, kb, fds);
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  std::printf("%d runs in %.0f ms (%.1f ms a run), exit %d; RSS %ld -> %ld KB (%+ld), fds %d -> %d\n", runs, wall,
              wall / runs, WIFEXITED(status) ? WEXITSTATUS(status) : -1, firstKb, lastKb, lastKb - firstKb, firstFds,
              lastFds);
}

}  // namespace

// 256 ports take two pseudo-terminal ends each on this side and one each
// in the check: more descriptors than the usual soft limit of 1024.
void roomForDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
  setrlimit(RLIMIT_NOFILE, &limit);
}

int main(int argc, char** argv) {
  roomForDescriptors();
  int delayMs = 200, runs = 1000, rounds = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--delay") == 0) delayMs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--repeat") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  scale(delayMs, rounds);
  if (runs > 0) repeatFlatness(runs);
  return 0;
}
