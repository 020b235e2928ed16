#pragma once
// Why a port's self-test failed, as one of ten classes, told apart by what
// the port did: whether it opened, took writes, sent bytes back and which.
// Pure: the evidence is gathered by the caller from the self-test's bytes.
#include <optional>
#include <string>
#include <vector>

namespace check::recovery {

enum class FaultClass {
  PortGone,       // the open fails: no such device
  PortDead,       // it opens, writes fail
  Silent,         // no byte back to AT
  PromptStuck,    // a "> " or only the echo, no final result
  DataMode,       // CONNECT or PPP frames
  Busy,           // +CME ERROR: 14 or 515, or boot lines: starting, wait and do not act
  CommandWedged,  // AT answers, a test command hangs or keeps getting +CMS ERROR: 500
  NoNetwork,      // SIM ready, not registered for longer than the threshold
  SimFault,       // +CME ERROR: 10, 13 or 15
  SimLocked,      // PIN or PUK asked for (+CME ERROR: 11, 12): reported only, never touched
};

// "port-gone", "command-wedged", ...
std::string className(FaultClass faultClass);
std::optional<FaultClass> classNamed(const std::string& name);
// All ten, in the order above.
const std::vector<FaultClass>& allClasses();

struct FaultEvidence {
  bool portMissing = false;           // the open failed: no such device
  bool writeFailed = false;           // the open worked, a write did not
  bool anyByteBack = false;           // the modem sent anything at all
  bool prompt = false;                // a "> " with no final result after it
  bool echoOnly = false;              // the commands' echo came back, no final result
  bool connect = false;               // a CONNECT line
  bool pppFrames = false;             // 0x7E-framed PPP bytes
  bool bootLine = false;              // ^BOOT, ^SYSSTART and the like: the modem is starting
  std::vector<int> cmeErrors;         // +CME ERROR codes met
  std::vector<int> cmsErrors;         // +CMS ERROR codes met
  bool atAnswered = false;            // a plain AT got OK
  bool atFailed = false;              // the self-test's AT ran and got no OK
  bool quietAfterFinal = false;       // nothing came after the last final result (an earlier command's)
  bool testCommandHung = false;       // a test command got no final result, or +CMS ERROR: 500 each time
  bool simReady = false;              // +CPIN: READY
  bool simLocked = false;             // +CPIN: SIM PIN / SIM PUK (or their PIN2/PUK2)
  bool registered = true;             // +CREG/+CEREG home or roaming (true when never asked)
  long long unregisteredSeconds = 0;  // how long it has not been registered, when known
};

// More than this long unregistered with the SIM ready is no-network.
constexpr long long kNoNetworkAfterSeconds = 300;

// The class of a failure; nothing when the evidence shows no fault the
// ladder knows (the self-test failed for a reason of the modem's own: a
// command it refuses for good).
std::optional<FaultClass> classify(const FaultEvidence& evidence);

// The self-test was refused for want of a network (+CMS ERROR: 331, no
// network service): whether that is no-network takes the SIM's state, the
// registration and how long it has lasted, which the caller asks the modem
// and its state for.
bool refusedForNetwork(const FaultEvidence& evidence);

// The evidence in the bytes a port sent back (a plain AT among them answered
// or not is the caller's: `atAnswered`).
void readReceivedBytes(const std::string& received, FaultEvidence& evidence);

}  // namespace check::recovery
