/*
 * Carries out one port's part in a pair through the PairBoard. A receiving port gets ready and
 * posts its number. A sending port waits for its partner's number, unless a number was given, then
 * sends its token and posts it. The receiving port then waits for the token posted to it. Whenever
 * the sender posts, it posts a token carrying a reason on failure, so the partner's wait ends.
 */
#include "tools/check/rack/PortPairs.h"

#include "tools/check/rack/RunBound.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

// A partner's self-test and set-up may still be running: it is waited for
// as long as a self-test may take, and a minute for its exchanges.
Clock::time_point partnerDeadline(int waitSeconds = 0) {
  // With waitSeconds 30, the deadline is 120000 + 60000 + 30000 ms, that is 210 s from now.
  return Clock::now() + std::chrono::milliseconds(kLongestRunMs + 60000LL + waitSeconds * 1000LL);
}

PairSend sendToPartner(const PortLine& line, const PairLink& link, const std::string& ownNumber) {
  PairBoard& board = *line.pairs;
  const std::string toPort = board.portText(link.to);
  PostedToken posted;
  PairSend send;
  std::string number = link.number;
  // An empty link number means the partner's posted number is the target.
  if (number.empty()) {
    const std::optional<PostedNumber> partner = board.numberOf(link.to, partnerDeadline(), line.stop);
    if (!partner || !partner->ready) {
      send.toPort = toPort;
      send.partnerReady = false;
      send.reason = partner ? partner->reason : "port " + toPort + " never got ready to receive";
      posted.reason = send.reason;
      // A token is posted even when nothing was sent, so the partner's tokenFor returns with the
      // reason instead of waiting for its deadline.
      board.postToken(link.to, posted);
      return send;
    }
    number = partner->number;
  }
  send = sendToken(line.window, toPort, number, ownNumber, posted);
  board.postToken(link.to, posted);
  return send;
}

}  // namespace

void runPair(const PortLine& line, int waitSeconds, ExchangeFindings& found) {
  PairBoard& board = *line.pairs;
  const PairRole& role = board.roleOf(line.port);
  ReceiveSide side;
  if (role.receives) {
    side = prepareToReceive(line.at, line.listener);
    // The number is posted before anything is sent, so a partner's sender can go ahead.
    board.postNumber(line.port, PostedNumber{true, side.number, ""});
  }
  if (role.sends && !line.stop)
    found.pairOut = sendToPartner(line, *role.sends, role.receives ? side.number : ownNumber(line.at));
  if (!role.receives || line.stop) return;
  const std::string fromPort = board.portText(role.receives->from);
  std::optional<PostedToken> posted = board.tokenFor(line.port, partnerDeadline(waitSeconds), line.stop);
  // When nothing was posted before the deadline or the stop, a made-up token carries why, and
  // awaitToken still reports it.
  if (!posted) {
    posted = PostedToken{};
    posted->reason = line.stop ? "interrupted" : "port " + fromPort + " never sent";
  }
  found.pairIn = awaitToken(line.at, line.listener, side, fromPort, *posted, waitSeconds, line.stop);
}

}  // namespace check
