// Start-up to the window first shown, and resident memory idle and during a
// self-test. Each sample is a fresh process (this program started again with
// --sample), so that loading Qt and the first font and style look-ups count
// as they do for a user. Samples of a bare Qt window (an empty QWidget of the
// same size) are interleaved with ours as the floor the toolkit sets.
//
// Usage: kalvoran-bench-startup [--samples N]
//        kalvoran-bench-startup --sample window|bare   (one sample, one line)
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <cstring>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "datamodule/umodul.h"
#include "shell/ControlText.h"
#include "shell/KalvoranApplication.h"

extern char** environ;

using bench::Clock;
using bench::Figures;

namespace {

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The first Show and Paint of one window, seen from the application's
// event filter.
class FirstSight : public QObject {
 public:
  explicit FirstSight(QWidget* window) : FWindow(window) {}
  long long shown = 0, painted = 0;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show && receiver == FWindow && !shown) shown = nowNs();
    if (type == QEvent::Paint && receiver == FWindow && !painted) painted = nowNs();
    return false;
  }

 private:
  QWidget* FWindow;
};

void runEventsFor(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void waitForPaint(const FirstSight& sight) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!sight.painted && Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One sample of our program: started as main.cpp starts it with no
// argument, shown, left idle, then a self-test against a modem that answers
// each command after 100 ms.
int sampleWindow(int argc, char** argv, long long mainNs, long mainKb) {
  KalvoranApplication app(argc, argv);
  dtModul = new TdtModul(&app);
  FRMain = new TFRMain(std::string());
  FirstSight sight(FRMain);
  app.installEventFilter(&sight);
  FRMain->show();
  waitForPaint(sight);
  app.removeEventFilter(&sight);
  runEventsFor(300);
  const long idleKb = bench::residentKb();

  long runKb = 0;
  double runMs = 0;
  {
    bench::ModemDesk desk;
    modemsim::Options slow;
    slow.replyDelayMs = 100;
    desk.plugIn(slow);
    const auto start = Clock::now();
    FRMain->Button1Click();
    bench::runUntilStartTestEnabled(*FRMain, 30000, 10, [&] { runKb = std::max(runKb, bench::residentKb()); });
    runMs = bench::msBetween(start, Clock::now());
    FRMain->WaitForSequence(5000);
    if (textOf(FRMain->ssend) != "SUCCESS\r\n") bench::fail("the self-test of the sample failed");
    runEventsFor(200);
    const long afterKb = bench::residentKb();
    std::printf(
        "SAMPLE main=%lld shown=%lld painted=%lld rss_main=%ld rss_idle=%ld rss_run=%ld "
        "rss_after=%ld run_ms=%.0f\n",
        mainNs, sight.shown, sight.painted, mainKb, idleKb, runKb, afterKb, runMs);
    delete FRMain;  // closes the port before the modem goes
  }
  std::fflush(stdout);
  return 0;
}

int sampleBare(int argc, char** argv, long long mainNs, long mainKb) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(400, 277);
  FirstSight sight(&window);
  app.installEventFilter(&sight);
  window.show();
  waitForPaint(sight);
  app.removeEventFilter(&sight);
  runEventsFor(300);
  std::printf("SAMPLE main=%lld shown=%lld painted=%lld rss_main=%ld rss_idle=%ld\n", mainNs, sight.shown,
              sight.painted, mainKb, bench::residentKb());
  std::fflush(stdout);
  return 0;
}

// Starts this program for one sample and returns its figures, with
// "spawned" set to the moment before the start.
std::map<std::string, double> runSample(const char* kind) {
  int out[2];
  if (pipe(out) != 0) bench::fail("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams: Qt's warnings are shown only when a sample fails.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char self[] = "/proc/self/exe";
  char sampleFlag[] = "--sample";
  std::string kindText = kind;
  char* args[] = {self, sampleFlag, kindText.data(), nullptr};
  const long long spawned = nowNs();
  pid_t pid = 0;
  const int started = posix_spawn(&pid, self, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (started != 0) bench::fail(std::string("could not start a sample: ") + std::strerror(started));
  std::string text;
  char chunk[512];
  ssize_t n;
  while ((n = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const size_t line = text.find("SAMPLE ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos)
    bench::fail(std::string("a ") + kind + " sample failed: " + text);

  std::map<std::string, double> figures;
  std::istringstream fields(text.substr(line + 7));
  std::string field;
  while (fields >> field) {
    const size_t eq = field.find('=');
    if (eq != std::string::npos) figures[field.substr(0, eq)] = std::stod(field.substr(eq + 1));
  }
  figures["spawned"] = static_cast<double>(spawned);
  return figures;
}

void printRow(const char* what, const std::vector<double>& ours, const std::vector<double>& bare, const char* unit) {
  const Figures o = bench::figuresOf(ours);
  if (bare.empty()) {
    std::printf("%-36s %10.1f %9.1f %9.1f %12s %8s  %s\n", what, o.median, o.min, o.max, "-", "-", unit);
    return;
  }
  const Figures b = bench::figuresOf(bare);
  std::printf("%-36s %10.1f %9.1f %9.1f %12.1f %8.2f  %s\n", what, o.median, o.min, o.max, b.median,
              o.median / b.median, unit);
}

int parent(int samples) {
  runSample("window");  // warm-up of the file cache, not counted
  runSample("bare");
  std::map<std::string, std::vector<double>> ours, bare;
  auto collect = [](std::map<std::string, std::vector<double>>& into, const std::map<std::string, double>& f) {
    const double spawned = f.at("spawned");
    into["spawn_show"].push_back((f.at("shown") - spawned) / 1e6);
    into["spawn_paint"].push_back((f.at("painted") - spawned) / 1e6);
    into["main_show"].push_back((f.at("shown") - f.at("main")) / 1e6);
    for (const char* kb : {"rss_main", "rss_idle", "rss_run", "rss_after"})
      if (f.count(kb)) into[kb].push_back(f.at(kb) / 1024.0);
    if (f.count("rss_run")) {
      into["run_grew"].push_back((f.at("rss_run") - f.at("rss_idle")) / 1024.0);
      into["run_ms"].push_back(f.at("run_ms"));
    }
  };
  for (int i = 0; i < samples; ++i) {
    collect(ours, runSample("window"));
    collect(bare, runSample("bare"));
  }
  std::printf("\n== Start-up and resident memory, %d fresh processes each, offscreen platform\n", samples);
  std::printf("%-36s %10s %9s %9s %12s %8s\n", "", "median", "min", "max", "bare median", "ratio");
  printRow("start -> window's first Show event", ours["spawn_show"], bare["spawn_show"], "ms");
  printRow("start -> window's first paint", ours["spawn_paint"], bare["spawn_paint"], "ms");
  printRow("main() -> first Show event", ours["main_show"], bare["main_show"], "ms");
  printRow("resident at main()", ours["rss_main"], bare["rss_main"], "MB");
  printRow("resident idle, window shown", ours["rss_idle"], bare["rss_idle"], "MB");
  printRow("resident peak during a self-test", ours["rss_run"], {}, "MB");
  printRow("  peak minus idle", ours["run_grew"], {}, "MB");
  printRow("resident after the self-test", ours["rss_after"], {}, "MB");
  printRow("  the self-test (9 replies at 100 ms)", ours["run_ms"], {}, "ms");
  std::printf(
      "limit: the bare Qt window started the same way is the floor (ratio 1); a self-test adds only its "
      "reply buffers (peak minus idle near 0; the in-process modem counts too)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long long mainNs = nowNs();
  const long mainKb = bench::residentKb();
  bench::useOffscreenPlatform();
  if (argc == 3 && std::strcmp(argv[1], "--sample") == 0) {
    if (std::strcmp(argv[2], "window") == 0) return sampleWindow(argc, argv, mainNs, mainKb);
    if (std::strcmp(argv[2], "bare") == 0) return sampleBare(argc, argv, mainNs, mainKb);
  }
  int samples = 10;
  if (argc == 3 && std::strcmp(argv[1], "--samples") == 0)
    samples = std::max(1, std::atoi(argv[2]));
  else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--samples N]\n", argv[0]);
    return 64;
  }
  return parent(samples);
}
