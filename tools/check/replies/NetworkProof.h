#pragma once
// What the network did with kalvoran-check's message: the delivery report of
// each part of a test send (--wait-report), and a message to the modem's own
// number that came back (--loopback). Pure: the runner feeds in what the
// modem passed on; these rules say what it proves and how it reads.
#include <optional>
#include <string>
#include <vector>

#include "datamodule/pdu/Deliver.h"
#include "datamodule/pdu/StatusReport.h"

namespace check {

// One submitted part and the network's last word on it.
struct PartDelivery {
  int part = 1;
  int partCount = 1;
  std::optional<int> reference;  // "+CMGS: <mr>"; nothing when the modem gave none
  enum class State { NoReport, Pending, Delivered, Failed } state = State::NoReport;
  int status = -1;            // the last report's TP-Status; -1: none came
  std::string meaning;        // the status in words
  std::string dischargeTime;  // the report's discharge time, "yy/MM/dd,hh:mm:ss+zz"
};

struct DeliveryProof {
  int waitSeconds = 0;
  std::string routing;  // the AT+CNMI settings that route reports to us; empty: none took
  std::vector<PartDelivery> parts;
  // When the send began, in seconds since the epoch (UTC); a report whose
  // submission time stamp is earlier belongs to another send. Nothing: not known.
  std::optional<long long> sentAtSeconds;
};

// A network's clock and the host's may differ this much: a report stamped
// that much before the send still counts as this send's. A run of the
// five-minute timer is well beyond it.
constexpr long long kClockSlackSeconds = 120;

// The same subscriber: the same digits, or a national number ("0" and the
// subscriber's digits) and its international form with the country code
// the test send takes for home (62: it writes "+62" as "0"). "8", "5678"
// and another country's "+44812345678" are not "0812345678".
bool sameSubscriber(const std::string& a, const std::string& b);

// A time stamp as seconds since the epoch (UTC), its zone applied; the
// two-digit year is taken as 20yy.
long long utcSecondsOf(const pdu::TimeStamp& stamp);

// The parts of a test send, from the modem's final reply to each PDU.
DeliveryProof proofOfSubmission(const std::vector<std::string>& submitReplies, int waitSeconds);

// Takes a report for the first open part whose reference it carries, when
// its recipient is the subscriber sent to (sameSubscriber) and its
// submission time stamp is not before the send (with kClockSlackSeconds);
// one report settles one part; a pending status leaves the part open for a
// later report. False: the report is not ours.
bool takeReport(DeliveryProof& proof, const pdu::StatusReport& report, const std::string& number);

// Nothing more to wait for: every part with a reference is delivered or failed.
bool proofSettled(const DeliveryProof& proof);
// Every part delivered.
bool proofConfirmed(const DeliveryProof& proof);

// "Delivery: part 1 of 2, reference 17: delivered 26/12/16,10:40:01+04" and
// the like, a line per part.
std::string deliveryText(const DeliveryProof& proof);
// {"waitSeconds": 30, "confirmed": true, "parts": [{"part": 1, "of": 2,
// "reference": 17, "state": "delivered", "status": 0, "meaning": "...",
// "dischargeTime": "..."}]}
std::string deliveryJson(const DeliveryProof& proof);

// A message as it arrived: its place in the modem's store (0: passed on
// directly, never stored) and when, counted from the send's start.
struct ArrivedPart {
  int index = 0;
  pdu::DeliverPdu pdu;
  long long atMs = 0;
};

struct LoopbackProof {
  std::string number;  // where it went: given, or the modem's own by AT+CNUM
  std::string token;
  int waitSeconds = 0;
  std::string routing;      // the AT+CNMI settings that signal new messages; empty: none took
  bool returned = false;    // the whole message came back with the token
  bool textIntact = false;  // and its text is the one sent, character for character
  std::string from;         // its originator
  std::string serviceCentreTime;
  int parts = 0;
  long long roundTripMs = 0;        // from the send's start to the last part's arrival
  std::vector<int> deletedIndexes;  // the store places AT+CMGD emptied
  std::string reason;               // why it did not come back; empty when it did
};

// Why an own number AT+CNUM gave is not sent to: fewer than 7 digits after
// the "+" or the national "0" (an emergency or service code, "112", "0",
// "012"); empty when it looks like a subscriber's.
std::string ownNumberRefusal(const std::string& number);

// The loopback's concatenation reference, drawn from `seed` over the whole
// 0 to 255 the header's octet holds, so that a stale part of an earlier
// message seldom shares it.
int loopbackReference(unsigned long long seed);

// Whether an arrived part can be the loopback's: a numeric originator that
// is the subscriber it was sent to. Anything else is passed over, so a flood
// from elsewhere costs nothing.
bool fromTheLoopbackNumber(const pdu::DeliverPdu& part, const std::string& number);
// At most this many parts are kept while the loopback waits (a message has
// at most 255); beyond it the oldest go.
constexpr size_t kMaxKeptParts = 512;

// A token no earlier run is likely to have used: "KLV" and ten letters or
// digits drawn from `seed`, all in the GSM 7-bit default alphabet.
std::string loopbackToken(unsigned long long seed);

// The loopback message: TEXT (when given) and the token after a blank.
std::string loopbackMessage(const std::optional<std::string>& text, const std::string& token);

// The whole message among the arrived parts whose joined text holds the
// token: its joined form and its parts that may be deleted. Where a part
// number arrived more than once (a stale part with the same reference and
// count), the part whose text continues the text sent is taken; when the
// message still does not read as `sent`, a part number that arrived more
// than once is not offered for deletion, so a foreign part is never deleted.
struct TokenMatch {
  pdu::JoinedMessage message;
  std::vector<ArrivedPart> parts;
};
std::optional<TokenMatch> findToken(const std::vector<ArrivedPart>& arrived, const std::string& token,
                                    const std::string& sent);

// "Loopback: OK, 2 parts from +6281234567 in 1840 ms, text intact" (or
// "text altered", or FAILED) and its detail lines.
std::string loopbackText(const LoopbackProof& proof);
// {"number": ..., "token": ..., "returned": true, "textIntact": true, "from": ..., "parts": 2,
// "roundTripMs": 1840, "deleted": [3, 4], "reason": null}
std::string loopbackJson(const LoopbackProof& proof);

// The JSON of an AT+CNMI setting ("AT+CNMI=2,1,0,0,0", null when empty)
// and of a list of store places ([3, 4]).
std::string routingJson(const std::string& settings);
std::string intsJson(const std::vector<int>& values);

}  // namespace check
