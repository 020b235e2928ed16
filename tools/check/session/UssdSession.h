#pragma once
// --ussd's exchanges: the character set, the request and its wait for the
// network's answer, and the session's end when the network left it open.
#include <atomic>
#include <optional>
#include <string>

#include "tools/check/session/AtExchange.h"
#include "tools/check/replies/UssdReplies.h"

namespace check {

UssdResult askUssd(AtExchanger& at, const std::string& code, const std::optional<std::string>& balancePattern,
                   int exchangeTimeOutSeconds, const std::atomic<bool>& stop);

}  // namespace check
