#pragma once
// A port's part in the run's pairs (--pair, --pairs ring), on its exchange
// thread: ready to receive first and its number posted, then its token
// sent to its partner's posted number (or the NUMBER given), then the wait
// for the token its own partner posted. Every port of a ring sends before
// it waits, so none waits for another that waits for it.
#include "tools/check/rack/PortExchanges.h"

namespace check {

void runPair(const PortLine& line, int waitSeconds, ExchangeFindings& found);

}  // namespace check
