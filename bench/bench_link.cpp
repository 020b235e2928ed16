// The link to the modem, end to end through the window's exchange code and a
// pseudo-terminal to the in-process virtual modem:
//   selftest  one full self-test per model, against the floor that ticks of
//             the 100 ms check interval would set;
//   latency   from a marker's arrival to the end of its wait;
//   flood     10 MB through the port: without a marker during a 5 s
//             exchange, and as one reply that ends in OK;
//   idle      the CPU an exchange uses while it waits for a silent modem.
// Usage: kalvoran-bench-link [--runs N] [--exchanges N] [section...]
// With no section named, all four run in that order.
#include <QComboBox>
#include <QLabel>
#include <atomic>
#include <map>
#include <mutex>
#include <sys/resource.h>

#include "bench/BenchSupport.h"
#include "modem/ExchangeRules.h"
#include "platform/Clock.h"
#include "shell/ControlText.h"
#include "shell/KalvoranApplication.h"

using bench::Clock;
using bench::Figures;
using modemsim::Options;
using modemsim::Reply;

namespace {

const double kCheckMs = std::chrono::duration<double, std::milli>(modem::kCheckInterval).count();

std::string oneLine(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// START TEST on a window set to `model`, to START TEST enabled again after
// the last verdict. Returns the milliseconds; `exchanges` gets the number of
// commands the modem answered.
double oneSelfTest(bench::ModemDesk& desk, const std::string& model, size_t& exchanges) {
  desk.plugIn();
  auto form = std::make_unique<TFRMain>("com=4");
  form->cmodem->setEditText(QString::fromStdString(model));
  const auto start = Clock::now();
  form->Button1Click();
  const bool ended = bench::runUntilStartTestEnabled(*form, 30000);
  const double ms = bench::msBetween(start, Clock::now());
  form->WaitForSequence(5000);
  if (!ended || verdicts(*form) != "SUCCESS\r\n|SUCCESS\r\n|SUCCESS\r\n")
    bench::fail("self-test of " + model + " did not succeed: " + oneLine(verdicts(*form)));
  exchanges = desk.modem->commands().size();
  form.reset();  // the port closes before its modem goes
  desk.unplug();
  return ms;
}

void selfTests(bench::ModemDesk& desk, int runs) {
  std::printf("\n== Self-test, START TEST to the last verdict, modem answering at once (%d runs per model)\n", runs);
  std::printf("%-14s %9s %10s %9s %9s %14s %9s\n", "model", "exchanges", "median ms", "min ms", "max ms", "floor ms",
              "median/floor");
  for (const std::string model : {"WAVECOM", "SIEMENS", "NOKCDMA_6235"}) {
    size_t exchanges = 0;
    oneSelfTest(desk, model, exchanges);  // warm-up, not counted
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) samples.push_back(oneSelfTest(desk, model, exchanges));
    const Figures f = bench::figuresOf(samples);
    const double floorMs = static_cast<double>(exchanges) * kCheckMs;
    std::printf("%-14s %9zu %10.1f %9.1f %9.1f %8.0f (%zux%.0f) %8.1f %%\n", model.c_str(), exchanges, f.median, f.min,
                f.max, floorMs, exchanges, kCheckMs, 100.0 * f.median / floorMs);
  }
  std::printf("limit: the floor a wait that only looked every %.0f ms would set (exchanges x %.0f ms)\n", kCheckMs,
              kCheckMs);
}

// Replies come 20 to 50 ms after each command. Two ends are timed against
// the return of SendATCommand: the port's read that brought the marker in
// (the wait's own latency), and the moment the modem was due to write the
// reply (everything after the modem, pty included; an upper bound, since
// the modem writes at that moment or a little after).
void markerLatency(bench::ModemDesk& desk, int exchanges) {
  std::mutex dueLock;
  std::map<int, Clock::time_point> due;  // by command index
  Options o;
  o.echo = false;
  o.responder = [&](const std::string&, int index) {
    const int delayMs = 20 + (index * 7) % 31;
    {
      std::lock_guard<std::mutex> hold(dueLock);
      due[index] = Clock::now() + std::chrono::milliseconds(delayMs);
    }
    return std::optional<Reply>(Reply{"\r\nOK\r\n", delayMs});
  };
  desk.plugIn(o);
  std::atomic<Clock::rep> lastRead{0};
  auto form = bench::ModemDesk::openWindow(4, [&](bool outgoing, const std::string&) {
    if (!outgoing) lastRead = Clock::now().time_since_epoch().count();
  });

  std::vector<double> fromRead, fromDue;
  for (int i = 0; i < exchanges; ++i) {
    std::string reply;
    lastRead = 0;
    form->SendATCommand("AT\r", 5, "OK\r\n", "ERROR", reply);
    const auto ended = Clock::now();
    if (reply.find("OK\r\n") == std::string::npos) bench::fail("exchange " + std::to_string(i) + " got no OK");
    const Clock::time_point read{Clock::duration{lastRead.load()}};
    fromRead.push_back(bench::msBetween(read, ended));
    std::lock_guard<std::mutex> hold(dueLock);
    fromDue.push_back(bench::msBetween(due.at(i), ended));
  }
  form.reset();
  desk.unplug();

  std::printf("\n== Marker latency, %d exchanges, replies 20-50 ms after the command\n", exchanges);
  std::printf("%-44s %9s %9s %9s\n", "", "median ms", "p99 ms", "worst ms");
  const Figures r = bench::figuresOf(fromRead);
  const Figures d = bench::figuresOf(fromDue);
  std::printf("%-44s %9.3f %9.3f %9.3f\n", "port read of the marker -> wait ended", r.median,
              bench::quantileOf(fromRead, 0.99), r.max);
  std::printf("%-44s %9.3f %9.3f %9.3f\n", "modem due to write the reply -> wait ended", d.median,
              bench::quantileOf(fromDue, 0.99), d.max);
  std::printf(
      "limit: the %.0f ms check interval (a wait that only looked at its ticks: %.0f ms on average, %.0f "
      "worst); worst/interval = %.3f\n",
      kCheckMs, kCheckMs / 2, kCheckMs, d.max / kCheckMs);
}

void floods(bench::ModemDesk& desk) {
  constexpr size_t kFlood = 10 * 1024 * 1024;
  std::printf("\n== Flood through the port, %zu bytes\n", kFlood);
  {
    Options o;
    o.echo = false;
    o.floodBytes = kFlood;
    desk.plugIn(o);
    std::atomic<Clock::rep> lastRead{0};
    std::atomic<long> reads{0};
    auto form = bench::ModemDesk::openWindow(4, [&](bool outgoing, const std::string&) {
      if (outgoing) return;
      lastRead = Clock::now().time_since_epoch().count();
      ++reads;
    });
    // A 5 s time-out then ends 5 s from now, not up to a second later.
    platform::setWallClockForTest(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) +
                                  std::chrono::milliseconds(999));
    const long before = bench::residentKb();
    std::string reply;
    const auto start = Clock::now();
    form->SendATCommand("AT\r", 5, "OK\r\n", "ERROR", reply);
    const double ms = bench::msBetween(start, Clock::now());
    const long grown = bench::residentKb() - before;
    platform::resetWallClock();
    const double inMs = bench::msBetween(start, Clock::time_point{Clock::duration{lastRead.load()}});
    std::printf(
        "without a marker, 5 s exchange: ended after %.0f ms; %zu bytes received (%.1f %%), the last of "
        "them %.0f ms after the write, %.1f MB/s; %ld reads, %.0f bytes each; resident memory +%.1f MB\n",
        ms, reply.size(), 100.0 * static_cast<double>(reply.size()) / kFlood, inMs,
        static_cast<double>(reply.size()) / 1e3 / inMs, reads.load(),
        static_cast<double>(reply.size()) / static_cast<double>(std::max(1L, reads.load())), grown / 1024.0);
    std::printf(
        "limit: ends by its 5 s deadline (5000 to 5100 ms); memory bounded by what arrived (the drill "
        "test allows 3 x 10 MB + 64 MB, in-process modem's records included)\n");
    form.reset();
    desk.unplug();
  }
  {
    Options o;
    o.echo = false;
    const std::string answer = modemsim::VirtualModem::floodData(kFlood) + "\r\nOK\r\n";
    o.responder = [&answer](const std::string&, int) { return std::optional<Reply>(Reply{answer}); };
    desk.plugIn(o);
    auto form = bench::ModemDesk::openWindow();
    std::string reply;
    const auto start = Clock::now();
    form->SendATCommand("AT\r", 20, "OK\r\n", "ERROR", reply);
    const double ms = bench::msBetween(start, Clock::now());
    std::printf(
        "one reply of %zu bytes ending in OK: %zu bytes received in %.0f ms, %.2f MB/s, ended on the "
        "marker: %s\n",
        answer.size(), reply.size(), ms, static_cast<double>(reply.size()) / 1e3 / ms,
        reply.size() == answer.size() ? "yes" : "no");
    form.reset();
    desk.unplug();
  }
}

// User and system CPU seconds of this process (RUSAGE_SELF) or of the
// calling thread (RUSAGE_THREAD).
double cpuSeconds(int who) {
  rusage use{};
  getrusage(who, &use);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

void idleWait(bench::ModemDesk& desk) {
  Options o;
  o.silent = true;
  desk.plugIn(o);
  auto form = bench::ModemDesk::openWindow();
  std::string reply;
  const double process0 = cpuSeconds(RUSAGE_SELF);
  const double thread0 = cpuSeconds(RUSAGE_THREAD);
  const auto start = Clock::now();
  form->SendATCommand("AT\r", 20, "OK\r\n", "ERROR", reply);
  const double wallS = bench::msBetween(start, Clock::now()) / 1e3;
  const double processS = cpuSeconds(RUSAGE_SELF) - process0;
  const double threadS = cpuSeconds(RUSAGE_THREAD) - thread0;
  form.reset();
  desk.unplug();
  std::printf("\n== CPU while an exchange (time-out 20 s) waits for a silent modem\n");
  std::printf("the wait ended by the no-reply rule after %.2f s\n", wallS);
  std::printf("waiting thread:                       %8.2f ms CPU = %6.3f %% of one core\n", threadS * 1e3,
              100.0 * threadS / wallS);
  std::printf("whole process (port thread, modem too): %6.2f ms CPU = %6.3f %% of one core\n", processS * 1e3,
              100.0 * processS / wallS);
  std::printf(
      "limit: close to zero (under 1 %% of one core); a wait that checks every %.0f ms wakes %.0f times a "
      "second\n",
      kCheckMs, 1000.0 / kCheckMs);
}

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreenPlatform();
  KalvoranApplication app(argc, argv);
  int runs = 20;
  int exchanges = 200;
  std::vector<std::string> sections;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--exchanges" && i + 1 < argc)
      exchanges = std::max(1, std::atoi(argv[++i]));
    else if (a == "selftest" || a == "latency" || a == "flood" || a == "idle")
      sections.push_back(a);
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--exchanges N] [selftest|latency|flood|idle]...\n", argv[0]);
      return 64;
    }
  }
  if (sections.empty()) sections = {"selftest", "latency", "flood", "idle"};

  bench::ModemDesk desk;
  for (const std::string& s : sections) {
    if (s == "selftest") selfTests(desk, runs);
    if (s == "latency") markerLatency(desk, exchanges);
    if (s == "flood") floods(desk);
    if (s == "idle") idleWait(desk);
    std::fflush(stdout);
  }
  return 0;
}
