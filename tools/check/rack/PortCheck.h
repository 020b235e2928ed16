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
#include "tools/check/rack/PairBoard.h"
#include "tools/check/session/NetworkSession.h"
#include "tools/check/rack/PortErrors.h"
#include "tools/check/report/PortProgress.h"
#include "tools/check/rack/RunState.h"
#include "tools/check/session/WindowLink.h"
#include "tools/check/recovery/PortRecovery.h"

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
  // The COMn names the run's other ports check: a rebooted modem is not
  // looked for there.
  void setTakenPorts(std::vector<std::string> ports) { FTakenPorts = std::move(ports); }
  // The run's pairs, where this port sends or receives a token (PairBoard.h).
  void setPairs(PairBoard* pairs) { FPairs = pairs; }

 private:
  enum class Step { Idle, SelfTest, Exchanges, Recovering, Done };

  platform::TComPort::TraceHandler portTap(const std::string& tracePrefix);
  void press();
  SelfTest readRun(bool ended);
  void endRun(bool ended);
  void startExchanges(const ExchangePlan& plan);
  void finish();
  // --recover (PortCheckRecovery.cpp): the ladder on a thread of its own,
  // once the window closed the port, then the mended modem's whole check.
  bool recoveryDue(const SelfTest& run) const;
  void startRecovery(const SelfTest& run);
  void recoveryEnded();

  const CheckOptions& FOptions;
  const int FIndex;
  std::string FItems;  // a recovered modem that moved is checked again under its new name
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
  // The exchange thread's, read after its join; made only for a port that
  // runs them (2.6 KB each, for a rack of hundreds that only self-test).
  std::unique_ptr<ExchangeFindings> FFindings;
  std::atomic<bool> FExchangesDone{false};
  std::atomic<bool> FStop{false};
  std::string FTracePrefix;
  std::vector<std::string> FTakenPorts;
  PairBoard* FPairs = nullptr;
  std::thread FRecoveryThread;
  recovery::PortRecoveryResult FRecoveryResult;  // the thread's, read after its join
  std::atomic<bool> FRecoveryDone{false};
  std::optional<recovery::RecoveryReport> FRecovery;
  std::string FAtFieldKept;  // the AT field of a window closed for the ladder
};

}  // namespace check
