#pragma once
// The one place a port's report changes while kalvoran-check checks it:
// each self-test as it ends, what the exchanges after them are to do, what
// they found, and the finish that settles the exit code. Called on the
// window's thread only; the exchange thread hands its findings over after
// it ended. Pure, so the steps can be checked with tables.
#include <optional>
#include <string>

#include "tools/check/options/CheckOptions.h"
#include "tools/check/report/PortReport.h"

namespace check {

// What the exchanges after the self-tests are to do.
struct ExchangePlan {
  bool health = false;
  bool ussd = false;
  bool send = false;
  bool loopback = false;
  bool receive = false;
  bool pair = false;  // --pair or --pairs: this port's part, where it has one
  bool any() const { return health || ussd || send || loopback || receive || pair; }
};

// What they found: each where it ran.
struct ExchangeFindings {
  std::optional<Health> health;
  std::optional<Inbound> inbound;
  std::optional<ReceiveProof> receive;
  std::optional<UssdResult> ussd;
  std::optional<SendOutcome> send;
  std::optional<DeliveryProof> delivery;  // once the test send went out
  std::optional<LoopbackProof> loopback;
  std::optional<PairSend> pairOut;    // --pair, --pairs: this port's token to its partner
  std::optional<PairArrival> pairIn;  // and its partner's token to it
};

class PortProgress {
 public:
  explicit PortProgress(const CheckOptions& options);

  // Forgets the runs so far: the mended modem's check starts afresh.
  void restart() { FReport = PortReport{}; }
  // A self-test ended, or ran past its bound (run.ended false): true when
  // --repeat asks for another run.
  bool selfTestEnded(const SelfTest& run);
  // After the last self-test: the health and USSD once past the echo-off
  // step, the test send and the loopback once all three tests succeeded;
  // a send or loopback asked for but not due counts as skipped.
  ExchangePlan exchangesDue();
  // A failed send, an unconfirmed delivery or a loopback that did not
  // come back counts as a failed send.
  void exchangesEnded(ExchangeFindings findings);
  // The port's whole check took `portMs`; the AT field is as it ended.
  // The report, its exit code settled.
  const PortReport& finish(long long portMs, const std::string& finalAtField);

 private:
  const CheckOptions& FOptions;
  PortReport FReport;
};

}  // namespace check
