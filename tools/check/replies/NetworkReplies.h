#pragma once
// What a modem says when it passes on the network's messages, read from its
// bytes: the unsolicited result codes of PDU mode (+CDS, +CDSI, +CMT, +CMTI)
// and the replies to AT+CMGS, AT+CMGR, AT+CMGL and AT+CNUM. Pure, so every
// form is checked with a table of real replies.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/replies/AtReply.h"

namespace check {

struct Unsolicited {
  enum Kind {
    StatusReport,   // +CDS: <length>, then the report's PDU
    ReportStored,   // +CDSI: <mem>,<index>
    Message,        // +CMT: [<alpha>],<length>, then the message's PDU
    MessageStored,  // +CMTI: <mem>,<index>
  };
  Kind kind = StatusReport;
  std::string pdu;      // StatusReport and Message: the hex digits as received
  std::string storage;  // ReportStored and MessageStored: the memory, quotes removed ("SR", "SM")
  int index = 0;        // ReportStored and MessageStored
};

// Reads the codes from the bytes a port gives, in pieces as they come: a
// code and its PDU may arrive split anywhere. Lines end with CR, LF or both;
// every other line is passed over. A line longer than any PDU is dropped, so
// a flood costs no more than one line's room.
class UnsolicitedReader {
 public:
  std::vector<Unsolicited> feed(const std::string& bytes);

 private:
  void takeLine(const std::string& line, std::vector<Unsolicited>& found);

  // The longest line worth keeping: a PDU of 176 octets in hex, with room.
  static constexpr size_t kLongestLine = 1024;
  at::LineGatherer FLines{kLongestLine};
  std::optional<Unsolicited::Kind> FPduFollows;  // the last line announced a PDU
};

// The message reference of "+CMGS: <mr>" (0 to 255) in an AT+CMGS reply.
std::optional<int> messageReferenceOf(const std::string& reply);

// The PDU of an AT+CMGR reply in PDU mode: "+CMGR: <stat>,[<alpha>],<length>"
// and the hex digits on the next line. Nothing for an error or an empty place.
std::optional<std::string> pduOfRead(const std::string& reply);

struct ListedPdu {
  int index = 0;
  int stat = 0;
  std::string pdu;
};
// Every "+CMGL: <index>,<stat>,[<alpha>],<length>" of an AT+CMGL reply in PDU
// mode with the PDU on its next line, in the order listed.
std::vector<ListedPdu> pdusOfList(const std::string& reply);

// The number of the first "+CNUM: [<alpha>],<number>,<type>" line that has
// one, with "+" when the type is international (145) and the number lacks it.
std::optional<std::string> ownNumberOf(const std::string& reply);

// The AT+CNMI=<mode>,<mt>,<bm>,<ds>,<bfr> that routes what kalvoran-check
// waits for, chosen from the ranges an "AT+CNMI=?" reply offers: mode 2
// (buffered while the line is busy), else 1, else 3; new messages signalled
// (mt 1, else passed on: 2, 3); no broadcasts; status reports passed on
// (ds 1), else stored and signalled (ds 2), except that messages alone take
// ds 0 before ds 2, so that their own reports do not fill the store; bfr 0,
// else what is offered.
enum class Routing { Reports, Messages };
struct CnmiChoice {
  bool understood = false;  // the reply listed five ranges
  std::string settings;     // "2,1,0,1,0"; empty when the ranges offer no way (no ds 1 or 2 for reports)
};
CnmiChoice cnmiFor(const std::string& testReply, Routing want);

}  // namespace check
