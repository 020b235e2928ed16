/*
 * Records which ports raised an unhandled error. ForPort marks the calling thread's port in a
 * thread-local, and the handler that UnhandledErrors installs for its lifetime puts each error
 * down to that port, or to every port when none is marked.
 */
#include "tools/check/rack/PortErrors.h"

#include "tools/check/session/WindowLink.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/text/Console.h"

namespace check {

namespace {

// The port whose window the calling thread is working for; -1: none known.
thread_local int tCurrentPort = -1;

}  // namespace

// The previous port is restored on destruction, so nested scopes unwind to their caller's port.
ForPort::ForPort(int port) : FBefore(tCurrentPort) { tCurrentPort = port; }

ForPort::~ForPort() { tCurrentPort = FBefore; }

UnhandledErrors::UnhandledErrors(size_t ports) : FSeen(ports, false) {
  reportUnhandledErrorsTo([this](const std::string& message) {
    std::lock_guard<std::mutex> hold(FLock);
    if (tCurrentPort >= 0)
      FSeen[static_cast<size_t>(tCurrentPort)] = true;
    else
      FSeenByNone = true;
    writeOut(stderr, "kalvoran-check: unhandled error: " + displayText(message) + "\n");
  });
}

// The handler captures this, so it is removed before the object goes.
UnhandledErrors::~UnhandledErrors() { reportUnhandledErrorsTo({}); }

bool UnhandledErrors::seen(int port) {
  std::lock_guard<std::mutex> hold(FLock);
  return FSeenByNone || FSeen[static_cast<size_t>(port)];
}

}  // namespace check
