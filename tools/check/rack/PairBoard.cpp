/*
 * Holds, for each port place, the number a receiver posts and the token posted to it, behind one
 * mutex and one condition. Senders and receivers on their own threads post and wait there, and
 * giveUp posts failures so that a partner stops waiting early.
 */
#include "tools/check/rack/PairBoard.h"

namespace check {

PairBoard::PairBoard(std::vector<std::string> portTexts, const std::vector<PairLink>& links)
    : FPortTexts(std::move(portTexts)),
      FRoles(pairRoles(FPortTexts.size(), links)),
      FNumbers(FPortTexts.size()),
      FTokens(FPortTexts.size()) {}

void PairBoard::giveUp(size_t port, const std::string& reason) {
  const PairRole& role = roleOf(port);
  const std::string why = "port " + portText(port) + " " + reason;
  // A receiver that gives up fills its number slot with the reason, so its sender does not wait
  // for it; a sender that gives up posts an empty token to its receiver.
  if (role.receives) postNumber(port, PostedNumber{false, "", why});
  if (role.sends) {
    PostedToken none;
    none.reason = why;
    postToken(role.sends->to, none);
  }
}

void PairBoard::postNumber(size_t port, PostedNumber posted) {
  std::lock_guard<std::mutex> hold(FLock);
  // Only the first posting to a slot stays; later ones are dropped but still wake the waiters.
  if (!FNumbers.at(port)) FNumbers[port] = std::move(posted);
  FPosted.notify_all();
}

void PairBoard::postToken(size_t receiver, PostedToken posted) {
  std::lock_guard<std::mutex> hold(FLock);
  if (!FTokens.at(receiver)) FTokens[receiver] = std::move(posted);
  FPosted.notify_all();
}

template <typename T>
std::optional<T> PairBoard::waitFor(const std::vector<std::optional<T>>& slots, size_t port,
                                    std::chrono::steady_clock::time_point until, const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> hold(FLock);
  // A stop sets no condition of ours: it is looked at every 200 ms.
  while (!slots.at(port) && !stop && std::chrono::steady_clock::now() < until)
    FPosted.wait_until(hold, std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(200)));
  // After a stop or the deadline the slot may still be empty, and the caller then gets nothing.
  return slots.at(port);
}

std::optional<PostedNumber> PairBoard::numberOf(size_t port, std::chrono::steady_clock::time_point until,
                                                const std::atomic<bool>& stop) {
  return waitFor(FNumbers, port, until, stop);
}

std::optional<PostedToken> PairBoard::tokenFor(size_t receiver, std::chrono::steady_clock::time_point until,
                                               const std::atomic<bool>& stop) {
  return waitFor(FTokens, receiver, until, stop);
}

}  // namespace check
