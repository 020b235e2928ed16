#include "tools/check/rack/RunBound.h"

#include <algorithm>

#include "tools/check/session/AtExchange.h"
#include "tools/check/session/SimSession.h"
#include "tools/check/replies/UssdReplies.h"
#include "tools/check/session/InboundSession.h"

namespace check {

namespace {

// What creating one window may take on a slow machine, for the whole run's bound.
constexpr long long kCreationAllowanceMs = 100;

}  // namespace

std::string didNotEnd() { return "the self-test did not end within " + std::to_string(kLongestRunMs / 1000) + " s"; }

size_t jobsOf(const CheckOptions& options, size_t ports) {
  const size_t jobs = static_cast<size_t>(options.jobs > 0 ? options.jobs : kDefaultJobs);
  return std::max<size_t>(1, std::min(jobs, ports));
}

long long wholeRunBoundMs(const CheckOptions& options, size_t ports) {
  const size_t perRound = jobsOf(options, ports);
  const long long rounds = static_cast<long long>((ports + perRound - 1) / perRound);
  long long perPort = static_cast<long long>(options.repeat) * kLongestRunMs;
  // Each health exchange at its longest, and the AT that gets back in step after it.
  constexpr long long kExchangeAtMostMs =
      (kHealthTimeOutSeconds + 2 + AtExchanger::kInStepTries * AtExchanger::kInStepSeconds) * 1000LL;
  if (options.health) perPort += (9LL + kSimExchangesAtMost + kInboundExchangesAtMost) * kExchangeAtMostMs;
  // The character set, the request's wait and the session's end.
  if (options.ussd) perPort += kUssdWaitSeconds * 1000LL + 3 * kExchangeAtMostMs;
  if (options.send) perPort += kLongestRunMs;
  // The proofs' waits, with room for their own exchanges around them.
  constexpr long long kProofExchangesMs = 60000;
  if (options.waitReport) perPort += *options.waitReport * 1000LL + kProofExchangesMs;
  if (options.loopback) perPort += kLongestRunMs + options.loopbackWait * 1000LL + kProofExchangesMs;
  if (options.receive) perPort += *options.receive * 1000LL + kProofExchangesMs;
  // A pair waits for its partner's self-test too, then for the token.
  if (options.pairsRing || !options.pairs.empty())
    perPort += 2 * kLongestRunMs + options.loopbackWait * 1000LL + 2 * kProofExchangesMs;
  // A recovered port is checked again once its ladder mended it.
  if (options.recover.enabled) perPort = 2 * perPort + recovery::ladderBoundMs(options.recover);
  // The windows of a round are created one after the other, each port's
  // bound counted from its own start.
  const long long creation = static_cast<long long>(perRound) * kCreationAllowanceMs;
  return rounds * (perPort + creation) + kWatchdogGraceMs;
}

}  // namespace check
