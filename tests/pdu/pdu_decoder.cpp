#include "tests/pdu/pdu_decoder.h"

namespace pdutest {

namespace {

constexpr int kConcatElement = 0x08;
constexpr int kConcatDataLength = 4;
constexpr int kConcatHeaderLength = 6;     // octets after the length octet
constexpr std::size_t kHeaderSeptets = 8;  // 7 octets = 56 bits, no fill

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks the octets of a PDU; every read checks what is left first.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Octet(int& v) {
    if (pos_ >= bytes_.size()) return false;
    v = static_cast<unsigned char>(bytes_[pos_++]);
    return true;
  }
  bool Octets(std::size_t n, std::string& out) {
    if (n > Left()) return false;
    out = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  std::size_t Left() const { return bytes_.size() - pos_; }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

bool Fail(std::string& error, const std::string& why) {
  error = why;
  return false;
}

bool ReadAddress(Reader& r, SubmitPdu& out, std::string& error) {
  if (!r.Octet(out.addressLength) || !r.Octet(out.addressType)) return Fail(error, "truncated address header");
  std::string octets;
  if (!r.Octets((static_cast<std::size_t>(out.addressLength) + 1) / 2, octets))
    return Fail(error, "address longer than the PDU");
  static const char hex[] = "0123456789ABCDEF";
  out.digits.clear();
  for (unsigned char o : octets) {
    out.digits += hex[o & 0x0F];
    out.digits += hex[o >> 4];
  }
  if (out.digits.size() > static_cast<std::size_t>(out.addressLength)) {
    if (out.digits.back() != 'F') return Fail(error, "odd address without filler F");
    out.digits.pop_back();
  }
  return true;
}

bool ReadValidity(Reader& r, SubmitPdu& out, std::string& error) {
  const int format = (out.firstOctet >> 3) & 0x03;
  std::string skipped;
  if (format == 0x02) {
    if (!r.Octet(out.validityPeriod)) return Fail(error, "missing validity period");
  } else if (format != 0x00 && !r.Octets(7, skipped)) {
    return Fail(error, "missing validity period");
  }
  return true;
}

bool ReadHeader(Reader& r, SubmitPdu& out, std::string& error) {
  int length = 0, element = 0, dataLength = 0, refHigh = 0, refLow = 0;
  if (!r.Octet(length) || length != kConcatHeaderLength) return Fail(error, "header length is not 6");
  if (!r.Octet(element) || !r.Octet(dataLength) || element != kConcatElement || dataLength != kConcatDataLength)
    return Fail(error, "header is not a 16-bit concatenation element");
  if (!r.Octet(refHigh) || !r.Octet(refLow) || !r.Octet(out.headerCount) || !r.Octet(out.headerPart))
    return Fail(error, "truncated header");
  out.headerReference = refHigh << 8 | refLow;
  return true;
}

bool ReadUserData(Reader& r, SubmitPdu& out, std::string& error) {
  if (!r.Octet(out.udl)) return Fail(error, "missing user data length");
  std::size_t septets = static_cast<std::size_t>(out.udl);
  out.hasHeader = (out.firstOctet & 0x40) != 0;
  if (out.hasHeader) {
    if (septets < kHeaderSeptets) return Fail(error, "user data length shorter than header");
    if (!ReadHeader(r, out, error)) return false;
    septets -= kHeaderSeptets;
  }
  if (r.Left() != (septets * 7 + 7) / 8) return Fail(error, "user data length does not match the octets that follow");
  std::string packed;
  r.Octets(r.Left(), packed);
  return UnpackSeptets(packed, septets, out.codes) || Fail(error, "packed text shorter than user data length");
}

}  // namespace

bool HexToBytes(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

bool UnpackSeptets(const std::string& octets, std::size_t count, std::string& codes) {
  if (count * 7 > octets.size() * 8) return false;
  codes.clear();
  codes.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t bit = k * 7;
    unsigned value = static_cast<unsigned char>(octets[bit / 8]) >> (bit % 8);
    if (bit % 8 > 1) value |= static_cast<unsigned char>(octets[bit / 8 + 1]) << (8 - bit % 8);
    codes.push_back(static_cast<char>(value & 0x7F));
  }
  return true;
}

bool DecodeSubmitPdu(const std::string& hex, SubmitPdu& out, std::string& error) {
  std::string bytes;
  if (!HexToBytes(hex, bytes)) return Fail(error, "not an even string of upper-case hex digits");
  Reader r(bytes);
  std::string sca;
  if (!r.Octet(out.scaLength) || !r.Octets(static_cast<std::size_t>(out.scaLength), sca))
    return Fail(error, "truncated service-centre address");
  if (!r.Octet(out.firstOctet) || (out.firstOctet & 0x03) != 0x01) return Fail(error, "not an SMS-SUBMIT");
  if (!r.Octet(out.messageReference)) return Fail(error, "missing message reference");
  if (!ReadAddress(r, out, error)) return false;
  if (!r.Octet(out.pid) || !r.Octet(out.dcs)) return Fail(error, "missing PID or DCS");
  if (out.dcs != 0x00) return Fail(error, "data coding is not the 7-bit default alphabet");
  out.validityPeriod = -1;
  return ReadValidity(r, out, error) && ReadUserData(r, out, error);
}

int AnnouncedLength(const std::string& pduHex) { return (static_cast<int>(pduHex.size()) - 2) / 2; }

}  // namespace pdutest
