// The USSD text's forms: as it came, GSM 7-bit packed in hex, UCS-2 in hex.
#include <cctype>
#include <cstdint>

#include "datamodule/pdu/Gsm7.h"
#include "datamodule/pdu/Gsm7Text.h"
#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/TextShape.h"
#include "tools/check/replies/UssdReplies.h"
#include "tools/check/text/Utf8Text.h"

namespace check {

namespace {

// A GSM 7-bit default alphabet code (3GPP TS 23.038) as Unicode: the PDU
// codec's table, which holds every character in Windows-1252 and so in
// Latin-1 but the Greek capitals, which Windows-1252 lacks.
char16_t gsmCharacter(unsigned char code) {
  static const char16_t kGreek[] = {0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9,
                                    0x03A0, 0x03A8, 0x03A3, 0x0398, 0x039E};  // 0x10 to 0x1A
  code &= 0x7F;
  if (code >= 0x10 && code <= 0x1A) return kGreek[code - 0x10];
  return pdu::GsmAlphabet[code];
}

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
  return gsmCharacter(code);  // a code without an extension of its own reads as the main table's
}

enum class Alphabet { Gsm7, EightBit, Ucs2, Unknown };

// What a data coding scheme in its cell broadcast form, which USSD uses
// (3GPP TS 23.038, section 5), says of the text: its alphabet, whether a
// language indication comes first (dcs 16 and 17), whether a user data
// header does (the 0x9x group). Class bits do not change the alphabet.
struct Scheme {
  Alphabet alphabet = Alphabet::Gsm7;
  bool language = false;
  bool header = false;
};

Alphabet alphabetOfBits(int scheme) {
  static const Alphabet kByBits[] = {Alphabet::Gsm7, Alphabet::EightBit, Alphabet::Ucs2, Alphabet::Unknown};
  return kByBits[(scheme >> 2) & 3];
}

Scheme schemeOf(std::optional<int> dcs) {
  if (!dcs) return {};  // none given: the default alphabet
  const int scheme = *dcs;
  const int group = scheme >> 4;
  if (group == 0 || group == 2 || group == 3) return {};
  if (scheme == 0x10) return {Alphabet::Gsm7, true, false};
  if (scheme == 0x11) return {Alphabet::Ucs2, true, false};
  if (group >= 4 && group <= 7) return {(scheme & 0x20) ? Alphabet::Unknown : alphabetOfBits(scheme), false, false};
  if (group == 9) return {alphabetOfBits(scheme), false, true};
  if (group == 0xF) return {(scheme & 0x04) ? Alphabet::EightBit : Alphabet::Gsm7, false, false};
  return {Alphabet::Unknown, false, false};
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
      units += code == 0x1B ? u' ' : gsmCharacter(code);
  }
  return utf8OfUtf16(units);
}

// The septets of packed octets from `firstBit`. Seven spare bits at the end
// hold a CR as padding (23.038, 6.1.2.3.1), or a zero on some networks:
// either is off.
std::string septetText(const std::string& octets, size_t firstBit) {
  const size_t bits = octets.size() * 8 > firstBit ? octets.size() * 8 - firstBit : 0;
  std::string codes;
  pdu::UnpackSeptetsAt(octets, firstBit, bits / 7, codes);
  if (bits % 7 == 0 && !codes.empty() && (codes.back() == '\r' || codes.back() == 0)) codes.pop_back();
  return textOfCodes(codes);
}

std::string packedText(const std::string& hex) { return septetText(octetsOf(hex), 0); }

// The octets a user data header takes (its length octet and what it counts);
// 0 for none or one longer than the text.
size_t headerOctets(const std::string& octets) {
  const size_t length = octets.empty() ? 0 : static_cast<unsigned char>(octets[0]) + size_t(1);
  return length <= octets.size() ? length : 0;
}

// Dcs 16: the text begins with a two-letter language and a CR.
std::string withoutLanguage(const std::string& text) {
  return text.size() >= 3 && text[2] == '\r' ? text.substr(3) : text;
}

std::optional<std::string> ucs2Body(const std::string& hex, const Scheme& scheme) {
  if (!isEvenHex(hex)) return std::nullopt;
  if (scheme.header) return ucs2Of(hex.substr(headerOctets(octetsOf(hex)) * 2));
  // Dcs 17: two septets of language padded to two octets, then UCS-2.
  if (scheme.language && hex.size() >= 4 && hex.size() % 4 == 0) return ucs2Of(hex.substr(4));
  return ucs2Of(hex);
}

std::string gsm7Body(const std::string& hex, const Scheme& scheme) {
  const std::string octets = octetsOf(hex);
  const size_t header = scheme.header ? headerOctets(octets) : 0;
  const std::string text = septetText(octets, (header * 8 + 6) / 7 * 7);  // septets begin on a septet boundary
  return scheme.language ? withoutLanguage(text) : text;
}

// As the modem's character set gives it: UTF-8, the GSM alphabet's own codes
// (AT+CSCS="GSM": 0x7B is "ä", 0x1B 0x65 "€"), else Windows-1252.
UssdText asCame(const std::string& str, const std::string& charset, const Scheme& scheme) {
  const std::string set = at::upper(charset);
  const std::string text = set == "UTF-8" ? str : set == "GSM" ? textOfCodes(str) : utf8OfWin1252(str);
  return {scheme.language ? withoutLanguage(text) : text, UssdCoding::Text, std::nullopt, false};
}

// What the scheme and the character set say the text is.
UssdText labelledText(const std::string& str, const Scheme& scheme, const std::string& charset) {
  const bool ucs2Set = at::upper(charset) == "UCS2";
  if (scheme.alphabet == Alphabet::Ucs2 || (ucs2Set && scheme.alphabet != Alphabet::Unknown)) {
    if (const auto text = ucs2Body(str, scheme)) return {*text, UssdCoding::Ucs2, std::nullopt, false};
    if (scheme.alphabet == Alphabet::Ucs2) return asCame(str, charset, scheme);  // the modem converted it
  }
  if (scheme.alphabet == Alphabet::Gsm7) {
    if (isEvenHex(str)) return {gsm7Body(str, scheme), UssdCoding::Gsm7Packed, std::nullopt, false};
    return asCame(str, charset, scheme);
  }
  if (scheme.alphabet == Alphabet::Unknown && !isEvenHex(str)) return asCame(str, charset, scheme);
  return {utf8OfWin1252(str), UssdCoding::Undecodable, std::nullopt, false};
}

// Firmware that labels UCS-2 hex as GSM 7-bit, packed septets as UCS-2, or
// sends packed septets as they are: when the labelled decoding is no text
// and another decoding of the same bytes is, that one, the label kept.
std::optional<UssdText> otherDecoding(const std::string& str, const UssdText& labelled, const Scheme& scheme) {
  const bool hex = isEvenHex(str);
  if (labelled.coding == UssdCoding::Gsm7Packed && plainShare(labelled.text) < kGarbled)
    if (const auto text = ucs2Of(str); text && readableShare(*text) >= kReadable)
      return UssdText{*text, UssdCoding::Ucs2, labelled.coding};
  const bool ucs2Labelled = scheme.alphabet == Alphabet::Ucs2 && hex;
  const bool notUcs2 = labelled.coding == UssdCoding::Text || plainShare(labelled.text) < kGarbled;
  if (ucs2Labelled && notUcs2 && plainShare(packedText(str)) >= kReadable)
    return UssdText{packedText(str), UssdCoding::Gsm7Packed, UssdCoding::Ucs2};
  if (labelled.coding == UssdCoding::Text && !hex && plainShare(labelled.text) < kGarbled) {
    const std::string septets = septetText(str, 0);
    if (plainShare(septets) >= kReadable) return UssdText{septets, UssdCoding::Gsm7Packed, UssdCoding::Text};
  }
  return std::nullopt;
}

bool isGarbled(const UssdText& text) {
  if (text.coding == UssdCoding::Undecodable) return false;
  if (text.coding == UssdCoding::Gsm7Packed && plainShare(text.text) < kGarbled) return true;
  return readableShare(text.text) < kGarbled;
}

}  // namespace

UssdText decodeUssdText(const std::string& str, std::optional<int> dcs, const std::string& charset) {
  const Scheme scheme = schemeOf(dcs);
  const UssdText labelled = labelledText(str, scheme, charset);
  UssdText text = otherDecoding(str, labelled, scheme).value_or(labelled);
  text.garbled = isGarbled(text);
  return text;
}

}  // namespace check
