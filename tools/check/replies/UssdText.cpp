// The USSD text's forms: as it came, GSM 7-bit packed in hex, UCS-2 in hex.
#include <cctype>
#include <cstdint>

#include "datamodule/pdu/Gsm7Text.h"
#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/UssdReplies.h"
#include "tools/check/text/Utf8Text.h"

namespace check {

namespace {

// The GSM 7-bit default alphabet (3GPP TS 23.038) as Unicode; 0x1B is the
// escape to the extension table below.
const char16_t kGsmAlphabet[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC, 0x00F2, 0x00C7, 0x000A, 0x00D8, 0x00F8,
    0x000D, 0x00C5, 0x00E5, 0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8, 0x03A3, 0x0398,
    0x039E, 0x001B, 0x00C6, 0x00E6, 0x00DF, 0x00C9, 0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x00A1,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7, 0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,
};

char16_t extensionCharacter(unsigned char code) {
  switch (code) {
    case 0x0A:
      return 0x000C;
    case 0x14:
      return '^';
    case 0x28:
      return '{';
    case 0x29:
      return '}';
    case 0x2F:
      return '\\';
    case 0x3C:
      return '[';
    case 0x3D:
      return '~';
    case 0x3E:
      return ']';
    case 0x40:
      return '|';
    case 0x65:
      return 0x20AC;
    default:
      break;
  }
  return kGsmAlphabet[code & 0x7F];  // a code without an extension of its own reads as the main table's
}

enum class Alphabet { Gsm7, EightBit, Ucs2, Unknown };

// The alphabet of a data coding scheme in its cell broadcast form, which
// USSD uses (3GPP TS 23.038, section 5). None given: the default alphabet.
Alphabet alphabetOf(std::optional<int> dcs) {
  if (!dcs) return Alphabet::Gsm7;
  const int scheme = *dcs;
  const int group = scheme >> 4;
  if (group == 0 || group == 2 || group == 3 || scheme == 0x10) return Alphabet::Gsm7;
  if (scheme == 0x11) return Alphabet::Ucs2;
  if (group >= 4 && group <= 7) {
    if (scheme & 0x20) return Alphabet::Unknown;  // compressed
    const int bits = (scheme >> 2) & 3;
    return bits == 0 ? Alphabet::Gsm7 : bits == 1 ? Alphabet::EightBit : bits == 2 ? Alphabet::Ucs2 : Alphabet::Unknown;
  }
  if (group == 0xF) return (scheme & 0x04) ? Alphabet::EightBit : Alphabet::Gsm7;
  return Alphabet::Unknown;
}

bool isEvenHex(const std::string& text) { return !text.empty() && text.size() % 2 == 0 && at::isHex(text); }

std::string octetsOf(const std::string& hex) {
  std::string octets;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) octets += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return octets;
}

std::optional<std::string> ucs2Of(const std::string& hex) {
  if (hex.size() % 4 != 0 || !isEvenHex(hex)) return std::nullopt;
  std::u16string units;
  for (size_t i = 0; i < hex.size(); i += 4) units += static_cast<char16_t>(std::stoi(hex.substr(i, 4), nullptr, 16));
  return utf8OfUtf16(units);
}

std::string textOfCodes(const std::string& codes) {
  std::u16string units;
  for (size_t i = 0; i < codes.size(); ++i) {
    const auto code = static_cast<unsigned char>(codes[i] & 0x7F);
    if (code == 0x1B && i + 1 < codes.size())
      units += extensionCharacter(static_cast<unsigned char>(codes[++i]));
    else
      units += code == 0x1B ? u' ' : kGsmAlphabet[code];
  }
  return utf8OfUtf16(units);
}

// The septets of packed octets. Seven spare bits at the end hold a CR as
// padding (23.038, 6.1.2.3.1), or a zero on some networks: either is off.
std::string packedText(const std::string& hex) {
  const std::string octets = octetsOf(hex);
  const size_t count = octets.size() * 8 / 7;
  std::string codes;
  pdu::UnpackSeptetsAt(octets, 0, count, codes);
  if (octets.size() % 7 == 0 && !codes.empty() && (codes.back() == '\r' || codes.back() == 0)) codes.pop_back();
  return textOfCodes(codes);
}

}  // namespace

UssdText decodeUssdText(const std::string& str, std::optional<int> dcs, const std::string& charset) {
  const Alphabet alphabet = alphabetOf(dcs);
  const bool ucs2Set = at::upper(charset) == "UCS2";
  const auto asCame = [&] {
    return UssdText{at::upper(charset) == "UTF-8" ? str : utf8OfWin1252(str), UssdCoding::Text};
  };
  if (alphabet == Alphabet::Ucs2 || (ucs2Set && alphabet != Alphabet::Unknown)) {
    if (const auto text = ucs2Of(str)) return {*text, UssdCoding::Ucs2};
    if (alphabet == Alphabet::Ucs2) return asCame();  // the modem converted it
  }
  if (alphabet == Alphabet::Gsm7) {
    if (isEvenHex(str)) return {packedText(str), UssdCoding::Gsm7Packed};
    return asCame();
  }
  if (alphabet == Alphabet::Unknown && !isEvenHex(str)) return asCame();
  return {utf8OfWin1252(str), UssdCoding::Undecodable};
}

}  // namespace check
