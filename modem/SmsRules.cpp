#include "modem/SmsRules.h"

#include <chrono>
#include <random>

namespace modem {

const char* const kTestNumber = "0812345678";
// 95 characters of lower-case letters and blanks, the last one a blank.
const char* const kTestText =
    "tes kirim sms dari kalvoran untuk memeriksa modem gsm ini apakah bisa mengirim pesan yang baik ";

namespace {
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}
}  // namespace

std::string cleanNumber(const std::string& number) { return replaceAll(replaceAll(number, " ", ""), "+62", "0"); }

bool isDigitsOnly(const std::string& number) {
  for (char c : number)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string nonDigits(const std::string& number) {
  std::string found;
  for (char c : number)
    if ((c < '0' || c > '9') && found.find(c) == std::string::npos) found += c;
  return found;
}

std::string cleanText(const std::string& text) { return replaceAll(text, "\r\n", "\r"); }

int drawReference() {
  std::mt19937 generator(
      static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(1, 79)(generator);
}

std::string withoutReportRequest(const std::string& pduHex) {
  constexpr int kReportRequestBit = 0x20;
  if (pduHex.size() < 2) return pduHex;
  const size_t firstOctet = 2 + 2 * std::stoul(pduHex.substr(0, 2), nullptr, 16);
  if (pduHex.size() < firstOctet + 2) return pduHex;
  const int octet = static_cast<int>(std::stoul(pduHex.substr(firstOctet, 2), nullptr, 16)) & ~kReportRequestBit;
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = pduHex;
  out[firstOctet] = kHex[octet >> 4];
  out[firstOctet + 1] = kHex[octet & 15];
  return out;
}

int tpduLength(const std::string& pduHex) { return (static_cast<int>(pduHex.size()) - 2) / 2; }

}  // namespace modem
