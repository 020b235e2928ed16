#pragma once
// Where the ports of a run's pairs meet (--pair, --pairs ring): each
// receiving port posts the number it is to be sent to once it is ready to
// receive, each sending port posts what it sent to its partner. Every
// paired port posts both it has a part in, even when its self-test failed
// (then with the reason), so no partner waits in vain. Any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/check/options/Pairs.h"
#include "tools/check/session/PairSession.h"

namespace check {

// A receiving port's number, or why it has none to give.
struct PostedNumber {
  bool ready = false;
  std::string number;
  std::string reason;
};

class PairBoard {
 public:
  PairBoard(std::vector<std::string> portTexts, const std::vector<PairLink>& links);

  const PairRole& roleOf(size_t port) const { return FRoles.at(port); }
  const std::string& portText(size_t port) const { return FPortTexts.at(port); }
  bool paired(size_t port) const { return port < FRoles.size() && FRoles[port].any(); }
  // The port takes no part after all (its self-test failed, it was
  // interrupted): what it has not posted yet is posted as not ready.
  void giveUp(size_t port, const std::string& reason);

  void postNumber(size_t port, PostedNumber posted);
  void postToken(size_t receiver, PostedToken posted);
  // What the port posted, waiting for it until `until` or a stop; nothing then.
  std::optional<PostedNumber> numberOf(size_t port, std::chrono::steady_clock::time_point until,
                                       const std::atomic<bool>& stop);
  std::optional<PostedToken> tokenFor(size_t receiver, std::chrono::steady_clock::time_point until,
                                      const std::atomic<bool>& stop);

 private:
  template <typename T>
  std::optional<T> waitFor(const std::vector<std::optional<T>>& slots, size_t port,
                           std::chrono::steady_clock::time_point until, const std::atomic<bool>& stop);

  const std::vector<std::string> FPortTexts;
  const std::vector<PairRole> FRoles;
  std::mutex FLock;
  std::condition_variable FPosted;
  std::vector<std::optional<PostedNumber>> FNumbers;
  std::vector<std::optional<PostedToken>> FTokens;
};

}  // namespace check
