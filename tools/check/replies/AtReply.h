#pragma once
// kalvoran-check's one reader of AT replies: lines, the final result code,
// the information response of a given command, quote-aware fields, bounded
// numbers and hex. Pure, so every form real devices give is checked with a
// table; --health and the network proofs read through it.
//
// One rule for letter case: command names, response heads ("+CPIN:") and
// result codes are matched without regard to case; values are kept as the
// modem gave them.
//
// A reply is split into its answer (the information lines), the final
// result line and the lines set aside: the echo of the command, and the
// unsolicited result codes a modem may put before or after its answer (a
// table of the known forms, below). A line with the command's own head is
// always the answer's, whatever the table says.
#include <optional>
#include <string>
#include <vector>

namespace check::at {

std::string upper(std::string text);
bool startsWithNoCase(const std::string& text, const std::string& head);
// Blanks and tabs off both ends.
std::string trimmed(const std::string& text);

// The lines of a reply, ended by CR, LF or both, each trimmed; blank lines
// left out.
std::vector<std::string> lines(const std::string& reply);

struct Field {
  std::string text;     // trimmed, its double quotes taken off
  bool quoted = false;  // it was written between double quotes
};
// Fields split at the commas outside double quotes.
std::vector<Field> fields(const std::string& text);

// A decimal number (leading zeros allowed) of at most nine digits and not
// above `highest`.
std::optional<int> number(const std::string& text, int highest);
bool isHex(const std::string& text);
bool isDigits(const std::string& text);

enum class Final { Ok, Error, CmeError, CmsError, NotSupported, TooManyParameters, NoCarrier };
struct FinalResult {
  Final kind = Final::Ok;
  std::string code;  // +CME/+CMS ERROR: the code as given ("515", "SIM not inserted")
};
// The final result code a whole line is, if it is one.
std::optional<FinalResult> finalResultOf(const std::string& line);
// "+CME ERROR: 515" (the device busy) or 14 (the SIM busy), numeric or verbose.
bool isBusy(const FinalResult& result);

// The code of the first whole line of `bytes` that is a busy +CME ERROR.
std::optional<std::string> busyAnswerIn(const std::string& bytes);

// "+CGMI" of "AT+CGMI", "+CPIN" of "AT+CPIN?", "+CMGR" of "AT+CMGR=5".
std::string nameOf(const std::string& command);

// Whether a line is one of the known unsolicited forms (Huawei's "^..."
// lines, +WIND, Call Ready, SMS Ready, RING, +CRING, +CREG, +CMTI, +CDSI,
// ...) and not the answer of `command`.
bool isUnsolicited(const std::string& line, const std::string& command);
// +CMT: and +CDS: in PDU mode: their PDU follows on the next line.
bool announcesPdu(const std::string& line);

// Gathers bytes that come in pieces into lines: CR, LF or both end one. A
// line longer than the limit keeps only its first bytes and is marked, so a
// flood without line ends costs no more than one line's room.
class LineGatherer {
 public:
  explicit LineGatherer(size_t longest) : FLongest(longest) {}
  // True when c ended a line; line() and tooLong() tell of it until the next call.
  bool take(char c) {
    if (FEnded) {
      FLine.clear();
      FTooLong = false;
      FEnded = false;
    }
    if (c == '\r' || c == '\n') return FEnded = true;
    if (FLine.size() < FLongest)
      FLine += c;
    else
      FTooLong = true;
    return false;
  }
  const std::string& line() const { return FLine; }
  bool tooLong() const { return FTooLong; }

 private:
  size_t FLongest;
  std::string FLine;
  bool FTooLong = false;
  bool FEnded = false;
};

struct Reply {
  std::vector<std::string> answer;    // the information lines, in order
  std::vector<std::string> setAside;  // the echo and the unsolicited lines (a PDU with its code)
  std::optional<FinalResult> final;   // the first final result line
  bool afterFinal = false;            // lines came after the final result line (set aside)
};
// Reads the reply to `command` (as written, without its "\r").
Reply readReply(const std::string& bytes, const std::string& command);

// The text after the command's own head ("+CGMI:", or "+GMI:" for a
// +C... command) of the last answer line that has it.
std::optional<std::string> responseOf(const Reply& reply, const std::string& command);

// What kalvoran-check keeps of a text it shows or writes: at most
// kKeptBytes, a longer one cut and marked with kCutMark.
constexpr size_t kKeptBytes = 256;
inline constexpr char kCutMark[] = " [cut]";
std::string kept(const std::string& text);

}  // namespace check::at
