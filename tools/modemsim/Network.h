// The network behind the virtual modem: status reports for submitted
// messages, and messages to the modem's own number delivered back into its
// store. Pure functions on the network's part of the dialect's state; the
// virtual modem carries out the events they plan when their time comes.
//
// Off unless a network knob is set, so that a modem without them behaves as
// it always has. With it on:
//  - a submitted SMS-SUBMIT that asks for a status report (bit 5 of its first
//    octet) gets one after reportDelayMs, with the "+CMGS: <mr>" reference,
//    its recipient, the SC time stamp (the submission) and the discharge time
//    (the submission plus the delay), status reportStatus; none when
//    reportsLost;
//  - one to ownNumber comes back after deliveryDelayMs as an SMS-DELIVER from
//    that number, part by part with the sender's concatenation header;
//  - what comes back goes where AT+CNMI said: a report as "+CDS: <length>"
//    and its PDU (ds=1), or stored with "+CDSI: "SR",<index>" (ds=2) or
//    stored silently (ds=0); a message stored with "+CMTI: "SM",<index>"
//    (mt=1), or stored silently (mt=0), or passed on as "+CMT: ,<length>"
//    and its PDU (mt=2 or 3);
//  - with leftoverPart, part 1 of a message in several parts to ownNumber
//    comes back after an older part 1 from the same number with the same
//    concatenation reference and count (a stale part the store still held);
//  - with airDir, one to another number goes out after deliveryDelayMs into
//    the air that modem shares with the others (Air.h), as an SMS-DELIVER
//    from ownNumber (a modem without an own number sends nothing there);
//  - with foreignFlood N, every submission is followed at once by N
//    one-part messages from kForeignNumber, routed like any other message;
//  - the store holds kStoreSize places, numbered from 1, shared by received
//    messages and reports, for AT+CMGR, AT+CMGL and AT+CMGD (PDU mode);
//    the inbound knobs (Inbound.h) give it another memory, size, numbering
//    and messages already there, and make a routed +CMT wait for AT+CNMA.
#pragma once

#include "datamodule/pdu/Fields.h"
#include "tools/modemsim/Inbound.h"

#include <string>
#include <vector>

namespace modemsim {

struct NetworkKnobs {
  bool enabled = false;   // any network option turns the network on
  std::string ownNumber;  // what AT+CNUM gives and what loops back; empty: none
  int reportDelayMs = 1000;
  int reportStatus = 0;      // TP-ST: 0 delivered, 0x41 incompatible destination, 0x60 congestion ...
  bool reportsLost = false;  // the network never reports
  int deliveryDelayMs = 500;
  // Hostile networks, for the drills of a checker:
  bool leftoverPart = false;  // the first part of a message in several parts to the own number is preceded by
                              // a part 1 of an older message from that number with the same reference and count
  int foreignFlood = 0;       // each submission sets this many messages from kForeignNumber going at once
  std::string airDir;         // the directory the modems of one virtual network share (Air.h); empty: none
};

// The sender of the foreign flood.
constexpr const char* kForeignNumber = "+6285550000";

constexpr int kStoreSize = 20;

// Message status in PDU mode (27.005 <stat>).
enum MessageStat { RecUnread = 0, RecRead = 1, StoUnsent = 2, StoSent = 3, AllMessages = 4 };

struct StoredMessage {
  int index = 0;
  int stat = RecUnread;
  std::string pdu;  // hex, service-centre field first
};

struct NetworkEvent {
  enum Kind { Report, Deliver, Unsolicited, Outgoing } kind = Report;  // Outgoing: into the air (Air.h)
  int delayMs = 0;                                                     // after the submission (or the request)
  std::string pdu;                                                     // hex, service-centre field first
  std::string text;  // Unsolicited: the framed result code, written as it is (a USSD answer);
                     // Outgoing: the destination, as the sender wrote it
  int ackId = 0;     // a routed message sent again for want of AT+CNMA: the +CMT it repeats
  int sends = 0;     // how often it went out before
};

struct NetworkState {
  int mt = 0;                         // AT+CNMI <mt>
  int ds = 0;                         // AT+CNMI <ds>
  std::vector<StoredMessage> store;   // ascending index
  std::vector<NetworkEvent> planned;  // what the last submission set going; the modem takes them
  InboundState inbound;               // the receiving store and the acknowledgement (Inbound.h)
};

// The network's answer to an accepted submission with reference mr at
// `submittedAt` (seconds since the epoch): the events it plans, in order.
// A body that is no readable SMS-SUBMIT plans nothing.
std::vector<NetworkEvent> eventsForSubmission(const NetworkKnobs& knobs, const std::string& pduHex, int mr,
                                              long long submittedAt);

// Carries out an event that came due: stores what it brings when AT+CNMI
// asks for that, and returns the unsolicited result code to write (empty for
// none). A full store drops the message, as a real one does.
std::string deliverEvent(NetworkState& network, const NetworkEvent& event);

// Whether destination reaches ownNumber: the same digits, "+" aside, or the
// national form ("0" and the digits after a country code of 1 to 3 digits).
bool isOwnNumber(const std::string& ownNumber, const std::string& destination);

// AT+CNMI=<mode>,<mt>,<bm>,<ds>,<bfr> (canonical): takes all five; a
// field left out keeps its value.
void applyCnmi(NetworkState& network, const std::string& canon);

// The store's replies in PDU mode, framed; empty with cms set when refused
// (321: no message at that index or none such).
struct StoreReply {
  std::string bytes;
  int cms = 0;
};
StoreReply readMessage(NetworkState& network, const std::string& indexText);  // AT+CMGR=<index>
StoreReply listMessages(NetworkState& network, const std::string& statText);  // AT+CMGL[=<stat>]
StoreReply deleteMessages(NetworkState& network, const std::string& args);    // AT+CMGD=<index>[,<flag>]

// The +CNUM line of the own number: +CNUM: "","+6281234567",145.
std::string cnumLine(const std::string& ownNumber);

// The time stamp a network writes for `seconds` since the epoch, in the
// local zone.
pdu::TimeStamp networkTimeStamp(long long seconds);

}  // namespace modemsim
