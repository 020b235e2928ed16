#pragma once
// The general error report, headless: the message goes to standard error
// instead of a message box, and the port it came from counts as not tested;
// one that comes from no known port counts against every port.
#include <cstddef>
#include <mutex>
#include <vector>

namespace check {

// While it lives, the calling thread works for this port's window, so that
// an error it raises is put down to that port.
class ForPort {
 public:
  explicit ForPort(int port);
  ~ForPort();

 private:
  const int FBefore;
};

class UnhandledErrors {
 public:
  explicit UnhandledErrors(size_t ports);
  ~UnhandledErrors();

  // An error was raised for the port, or for no known port.
  bool seen(int port);

 private:
  std::mutex FLock;
  std::vector<bool> FSeen;
  bool FSeenByNone = false;
};

}  // namespace check
