#pragma once
// What the network did with kalvoran-check's message: the delivery report of
// each part of a test send (--wait-report), and a message to the modem's own
// number that came back (--loopback). Pure: the runner feeds in what the
// modem passed on; these rules say what it proves and how it reads.
#include <optional>
#include <string>
#include <vector>

#include "datamodule/pdu/deliver.h"
#include "datamodule/pdu/status_report.h"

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
};

// The parts of a test send, from the modem's final reply to each PDU.
DeliveryProof proofOfSubmission(const std::vector<std::string>& submitReplies, int waitSeconds);

// Takes a report for the part whose reference it carries, when its
// recipient is the number sent to (one's digits, a national number's leading
// 0 left off, end the other's, since a network may write a national number
// in its international form); a pending status leaves the part open for a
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

// A token no earlier run is likely to have used: "KLV" and ten letters or
// digits drawn from `seed`, all in the GSM 7-bit default alphabet.
std::string loopbackToken(unsigned long long seed);

// The loopback message: TEXT (when given) and the token after a blank.
std::string loopbackMessage(const std::optional<std::string>& text, const std::string& token);

// The whole message among the arrived parts whose joined text holds the
// token: its joined form and the parts that made it.
struct TokenMatch {
  pdu::JoinedMessage message;
  std::vector<ArrivedPart> parts;
};
std::optional<TokenMatch> findToken(const std::vector<ArrivedPart>& arrived, const std::string& token);

// "Loopback: OK, 2 parts from +6281234567 in 1840 ms, text intact" (or
// "text altered", or FAILED) and its detail lines.
std::string loopbackText(const LoopbackProof& proof);
// {"number": ..., "token": ..., "returned": true, "textIntact": true, "from": ..., "parts": 2,
// "roundTripMs": 1840, "deleted": [3, 4], "reason": null}
std::string loopbackJson(const LoopbackProof& proof);

}  // namespace check
