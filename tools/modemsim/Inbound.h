// The virtual modem's way in: where the firmware sends arrivals, the store
// that receives them, and the acknowledgement a routed message may need.
//
// Off unless an inbound knob is set, so that every profile answers as it
// always has. With it on, the modem answers these itself, whatever its
// profile lists:
//  - AT+CNMI? with the setting in force: the firmware's own (Knobs::cnmi,
//    "0,0,0,0,0" for a firmware that announces and routes nothing), then
//    whatever AT+CNMI=... set; ATZ goes back to the firmware's;
//  - AT+CPMS? with "<read>",used,size,"<read>",used,size,"<receive>",used,size:
//    the read memory a gateway reads and deletes in, and the memory new
//    messages are stored in; each memory's used places are the knob's
//    count plus what arrived in it;
//  - AT+CSMS? with "+CSMS: <service>,1,1,1"; with service 1 a routed +CMT
//    waits for AT+CNMA, and without one within ackWaitMs the network sends
//    it again (at most `resends` times), then gives it up;
//  - AT+CNMA: OK while a +CMT waits for it, else +CMS ERROR: 340;
//  - AT+CMGF? with the message format in force.
// With cnmiLocked, AT+CNMI=... answers OK and changes nothing, as firmwares
// that keep their own setting do (some sticks that ignore new messages).
// A new message is stored at the receive memory's first free place (from 0
// with indexZero, else from 1) and announced as +CMTI: "<receive>",<index>;
// a full memory drops it, as a real one refuses it.
// With arrivalMs, one message from kArrivalSender arrives that long after
// the modem is first asked AT+CPMS?, so a watcher's first reading of the
// store comes before it.
#pragma once

#include <string>

namespace modemsim {

constexpr const char* kArrivalSender = "+6285551234567";
constexpr int kCmsNoAckExpected = 340;

struct StoreFill {
  int used = 0;
  int size = 0;
};

struct InboundKnobs {
  bool enabled = false;     // any inbound knob turns these answers on
  std::string cnmi;         // the firmware's AT+CNMI setting, "mode,mt,bm,ds,bfr"; empty: 0,0,0,0,0
  bool cnmiLocked = false;  // AT+CNMI=... is taken with OK and ignored
  std::string readMemory = "SM";
  std::string receiveMemory = "SM";
  StoreFill sm{0, 20};
  StoreFill me{0, 100};
  bool indexZero = false;  // the store numbers its places from 0, as some firmwares announce "ME",0
  int csmsService = 0;     // 1: a routed +CMT needs AT+CNMA
  int ackWaitMs = 2000;
  int resends = 2;
  int arrivalMs = -1;  // >=0: one message arrives after the first AT+CPMS? (see above)
};

// The receiving store and the acknowledgement, as the network needs them
// when a message comes due (part of the network's state).
struct InboundState {
  int mode = 0, bm = 0, bfr = 0;  // the AT+CNMI fields the network does not act on
  std::string firmwareCnmi;       // what ATZ goes back to
  bool cnmiLocked = false;        // AT+CNMI=... changes nothing
  std::string receiveMemory = "SM";
  int firstIndex = 1;
  int size = 20;
  int taken = 0;          // places held by messages that were there before
  bool needsAck = false;  // AT+CSMS service 1
  int ackWaitMs = 2000;
  int resends = 2;
  int awaitedAck = 0;  // the +CMT now waiting for AT+CNMA, by its number; 0: none
  int lastAck = 0;
  bool arrivalPlanned = false;
};

}  // namespace modemsim

namespace modemsim {

struct NetworkState;
struct StoreReply;

// Sets the network's state as the knobs' firmware and SIM leave it.
void startInbound(const InboundKnobs& knobs, NetworkState& network);

// What ATZ leaves: the firmware's AT+CNMI setting again, the store as it is.
void resetInbound(NetworkState& network);

// AT+CNMI?, AT+CPMS?, AT+CSMS?, AT+CMGF? and AT+CNMA (canonical).
bool isInboundCommand(const std::string& canon);

// The reply to one of those, framed; cms set when refused. The first
// AT+CPMS? plans the arrival (at the network's time `clock`).
StoreReply answerInbound(const InboundKnobs& knobs, NetworkState& network, const std::string& canon, long long clock,
                         bool textMode);

}  // namespace modemsim
