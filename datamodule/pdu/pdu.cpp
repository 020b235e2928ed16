#include "datamodule/pdu/pdu.h"

#include "datamodule/pdu/split.h"

namespace pdu {

namespace {

constexpr int kHeaderSeptets = 8;
constexpr int kFirstOctetPlain = 0x31;
constexpr int kFirstOctetWithHeader = 0x71;

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string TrimBlanks(const std::string& s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsBlankOrControl(s[begin])) ++begin;
  while (end > begin && IsBlankOrControl(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Only a number written with a leading "+" is international (91). Any other
// goes as unknown type (81), which the network reads as dialled, so a
// national number such as 0812345678 reaches its subscriber instead of
// becoming "+0812345678".
std::string TypeOfAddress(bool international) { return international ? "91" : "81"; }

// Header for concatenated parts with a 16-bit reference whose high octet is
// always 0.
std::string ConcatHeader(int reference, int count, int part) {
  return "06080400" + ByteToHex(reference) + ByteToHex(count) + ByteToHex(part);
}

std::vector<std::string> SingleMessage(const std::string& number, const std::string& text) {
  return {std::string(), ComposePdu(number, text, std::string())};
}

}  // namespace

std::string ByteToHex(int v) {
  static const char digits[] = "0123456789ABCDEF";
  const unsigned octet = static_cast<unsigned>(v) & 0xFFu;
  return {digits[octet >> 4], digits[octet & 0x0Fu]};
}

std::string PackSeptets(const std::string& codes) {
  const std::size_t n = codes.size();
  std::string hex;
  hex.reserve((7 * n + 7) / 8 * 2);
  unsigned shift = 0;
  // After seven octets the eighth code of the group already stands whole
  // in the high bits of the seventh, so it is passed over.
  for (std::size_t pos = 0; pos < n; ++pos) {
    if (shift == 7) {
      shift = 0;
      continue;
    }
    const unsigned cur = static_cast<unsigned char>(codes[pos]) >> shift;
    const unsigned nextCode = pos + 1 < n ? static_cast<unsigned char>(codes[pos + 1]) : 0u;
    const unsigned next = (nextCode << (7 - shift)) & 0xFFu;
    hex += ByteToHex(static_cast<int>(cur | next));
    ++shift;
  }
  return hex;
}

std::string SwapSemiOctets(const std::string& number) {
  std::string digits = TrimBlanks(number);
  if (digits.size() % 2 != 0) digits += 'F';
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) std::swap(digits[i], digits[i + 1]);
  return digits;
}

int CountPduParts(const std::string& text) {
  if (text.empty()) return 0;
  if (SeptetCount(text) <= SingleMessageSeptets) return 1;
  return static_cast<int>(SplitBySeptets(text, PartSeptets).size());
}

std::string ComposePdu(const std::string& number, const std::string& partText, const std::string& headerHex) {
  const std::string codes = TextToGsm7(partText);
  const int headerSeptets = headerHex.empty() ? 0 : kHeaderSeptets;
  std::string num = TrimBlanks(number);
  const bool international = !num.empty() && num[0] == '+';
  if (international) num.erase(0, 1);
  // Blanks behind the plus are trimmed here too, so the length counts
  // exactly the digits the address field holds.
  num = TrimBlanks(num);
  if (num.size() > static_cast<std::size_t>(MaxAddressDigits)) {
    throw EncodeError("number too long: " + std::to_string(num.size()) + " digits, the address field holds at most " +
                      std::to_string(MaxAddressDigits));
  }
  const int firstOctet = headerHex.empty() ? kFirstOctetPlain : kFirstOctetWithHeader;
  return "00" + ByteToHex(firstOctet) + "00" + ByteToHex(static_cast<int>(num.size())) + TypeOfAddress(international) +
         SwapSemiOctets(num) + "0000AA" + ByteToHex(static_cast<int>(codes.size()) + headerSeptets) + headerHex +
         PackSeptets(codes);
}

std::vector<std::string> BuildSubmitPdu(const std::string& number, const std::string& text, int reference, int& count) {
  count = 0;
  if (CountPduParts(text) <= 1) {
    std::vector<std::string> single = SingleMessage(number, text);  // may refuse the number
    count = text.empty() ? 0 : 1;
    return single;
  }
  const std::vector<std::string> parts = SplitBySeptets(text, PartSeptets);
  const int partCount = static_cast<int>(parts.size());
  if (partCount > MaxParts) {
    throw EncodeError("text too long: needs " + std::to_string(partCount) + " parts, at most " +
                      std::to_string(MaxParts));
  }
  std::vector<std::string> pdus(1);
  pdus.reserve(parts.size() + 1);
  for (int i = 0; i < partCount; ++i) {
    pdus.push_back(ComposePdu(number, parts[i], ConcatHeader(reference, partCount, i + 1)));
  }
  count = partCount;
  return pdus;
}

}  // namespace pdu
