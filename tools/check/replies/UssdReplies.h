#pragma once
// --ussd CODE: the request, the network's +CUSD answer as devices give it,
// its text decoded and the balance read from it. Pure; UssdSession.h makes
// the exchanges.
//
// The text the network sends reaches the port in one of three forms, by the
// data coding scheme (3GPP TS 23.038, the cell broadcast form) and the
// modem's character set (AT+CSCS): as text the modem already converted; as
// GSM 7-bit septets packed into octets and written in hex (Huawei sticks,
// whatever AT+CSCS says); as UCS-2 in hex, four digits a character (a UCS-2
// scheme, or any scheme under AT+CSCS="UCS2"). A text in none of these (8-bit
// data, a compressed or reserved scheme written in hex) is kept as the bytes
// that came and said to be undecodable. Texts here are UTF-8.
#include <optional>
#include <string>

namespace check {

// A code that is safe to put between the quotes of AT+CUSD: 1 to 32 of the
// characters a dialled service code has: digits, *, # and the + some
// operators use. Anything else (a quote, a line end, a letter) could change
// the command, and is refused.
bool isSafeUssdCode(const std::string& code);
// AT+CUSD=1,"<code>",15.
std::string ussdRequest(const std::string& code);
extern const char* const kUssdEndSession;  // AT+CUSD=2
extern const char* const kCharsetQuery;    // AT+CSCS?
constexpr int kUssdWaitSeconds = 30;       // answers often take more than 5 s

// "+CUSD: <m>[,<str>[,<dcs>]]": the first whole one in the bytes; the
// string may run over line ends (Sony Ericsson). m is -1 for a line that
// does not read, its rest then kept in str.
struct CusdLine {
  int m = 0;
  std::optional<std::string> str;
  std::optional<int> dcs;
};
std::optional<CusdLine> cusdLineIn(const std::string& bytes);

// "+CSCS: "IRA"": the set's name; empty when the reply does not read.
std::string charsetOf(const std::optional<std::string>& reply);

enum class UssdCoding { Text, Gsm7Packed, Ucs2, Undecodable };
struct UssdText {
  std::string text;  // UTF-8; the bytes as they came when undecodable
  UssdCoding coding = UssdCoding::Text;
};
UssdText decodeUssdText(const std::string& str, std::optional<int> dcs, const std::string& charset);

struct Balance {
  std::string amount;    // digits, with a "." before the decimals as written: "12500", "5000.00"
  std::string currency;  // as written ("Rp", "p"); empty when none stands beside the amount
};
// The first amount in the text: a number with a currency beside it ("Rp
// 12.500", "Rp5.000,00", "187.24 p."), or one after a word for balance
// ("Balance: 12,500.00", "Saldo 4.500"). Group and decimal marks as the
// operator writes them: both present, the last is the decimal mark; one
// alone, it groups thousands when three digits follow it, else it is the
// decimal mark. With `pattern` (ECMAScript), its first group's number
// instead, and its second group, when it has one, as the currency. A text
// with no amount gives none, never a guess.
std::optional<Balance> balanceIn(const std::string& text, const std::optional<std::string>& pattern);
// Whether a pattern compiles and has a group.
bool isBalancePattern(const std::string& pattern);

enum class UssdStatus {
  Answered,        // m 0: no further action
  Menu,            // m 1: the network waits for a choice; kalvoran-check ended the session
  EndedByNetwork,  // m 2
  OtherClient,     // m 3
  NotSupported,    // m 4: the network refuses USSD
  NetworkTimeout,  // m 5
  Unknown,         // another m, or a +CUSD line that does not read
  NoAnswer,        // no +CUSD within the wait
  Refused,         // the modem refused the request (ERROR, +CME ERROR ...)
  NotSent,         // the request never went out
};
const char* ussdStatusName(UssdStatus status);
const char* ussdCodingName(UssdCoding coding);

struct UssdResult {
  std::string code;
  UssdStatus status = UssdStatus::NotSent;
  std::optional<UssdText> text;
  std::optional<int> dcs;
  std::optional<Balance> balance;
  std::string reason;  // Refused: the modem's final line; Menu: whether the session end was taken
};

// What the request's exchange brought: its bytes, its final line (nothing
// when it ended without one) and whether it went out.
UssdResult readUssd(const std::string& code, bool sent, const std::string& bytes,
                    const std::optional<std::string>& final, const std::string& charset,
                    const std::optional<std::string>& pattern);

// {"code", "text", "coding", "dcs", "status", "balance", "currency", "reason"}.
std::string ussdJson(const UssdResult& result);
// "USSD *888#: answered: Sisa pulsa ..." and, with an amount, "Balance: 12500 Rp"; each with its line feed.
std::string ussdText(const UssdResult& result);

}  // namespace check
