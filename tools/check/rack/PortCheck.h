#pragma once
// One port in a kalvoran-check run: its window, its self-tests on the
// window's worker, then the exchanges on a thread of their own. Everything
// but that thread runs on the window's thread, one step at a time between
// events; the port's report changes in its PortProgress alone.
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/ComPort.h"
#include "tools/check/session/AtExchange.h"
#include "tools/check/options/CheckOptions.h"
#include "tools/check/rack/ConversationTrace.h"
#include "tools/check/session/NetworkSession.h"
#include "tools/check/rack/PortErrors.h"
#include "tools/check/report/PortProgress.h"
#include "tools/check/rack/RunState.h"
#include "tools/check/session/WindowLink.h"

namespace check {

class PortCheck {
 public:
  PortCheck(const CheckOptions& options, int index, std::string items, UnhandledErrors& errors,
            ConversationTrace* trace, RunState& state);
  ~PortCheck();

  // Creates the window, which may press START TEST itself. `tracePrefix`
  // names the port in trace lines; empty: a run of one port.
  void start(const std::string& tracePrefix);
  // One look: true once the port's check has finished.
  bool advance();
  // Interrupted: the exchange in progress ends at its next check, no
  // further one starts, and the port closes.
  void close();

 private:
  enum class Step { Idle, SelfTest, Exchanges, Done };

  platform::TComPort::TraceHandler portTap(const std::string& tracePrefix);
  void press();
  SelfTest readRun(bool ended);
  void endRun(bool ended);
  void startExchanges(const ExchangePlan& plan);
  void finish();

  const CheckOptions& FOptions;
  const int FIndex;
  const std::string FItems;
  UnhandledErrors& FErrors;
  ConversationTrace* const FTrace;
  RunState& FState;
  NetworkListener FListener;  // outlives the window, whose port feeds it
  PortBytes FPortBytes;       // likewise
  std::unique_ptr<WindowLink> FWindow;
  Step FStep = Step::Idle;
  QElapsedTimer FPortClock;
  QElapsedTimer FRunClock;
  PortProgress FProgress;
  std::thread FExchanges;
  ExchangeFindings FFindings;  // the exchange thread's, read after its join
  std::atomic<bool> FExchangesDone{false};
  std::atomic<bool> FStop{false};
};

}  // namespace check
