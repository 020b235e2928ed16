// The receive handler's marker search: byte streams cut into arbitrary
// arrivals, each appended to the reply buffer and followed by found(), as
// TFRMain::ComPort1RxChar does. The wait ends when found() says so; it must
// say so after an arrival exactly when the OK or the error marker (a
// non-empty one) occurs in what arrived since the exchange began, and keep
// saying so for the rest of the exchange.
//
// Input: the markers first, each as a length byte (taken modulo 17) and
// that many bytes; then a list of operations, one control byte each:
//   0xFF       a new exchange with the same markers: buffer emptied, reset();
//   0xFE       a new exchange with new markers, read as at the start;
//   0xFD       the buffer emptied without reset(), found() called at once
//              (the scanner notices a shrunken buffer by itself);
//   otherwise  an arrival of that many bytes (fewer if the input ends),
//              0 giving an empty arrival.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "modem/ReplyBuffer.h"

namespace {

constexpr uint8_t kNewExchange = 0xFF;
constexpr uint8_t kNewMarkers = 0xFE;
constexpr uint8_t kEmptyWithoutReset = 0xFD;
constexpr size_t kLongestMarker = 16;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  bool done() const { return FAt >= FSize; }
  uint8_t byte() { return done() ? 0 : FData[FAt++]; }
  std::string bytes(size_t n) {
    const size_t take = n < FSize - FAt ? n : FSize - FAt;
    std::string out(reinterpret_cast<const char*>(FData) + FAt, take);
    FAt += take;
    return out;
  }
  std::string marker() { return bytes(byte() % (kLongestMarker + 1)); }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FAt = 0;
};

bool occurs(const std::string& buffer, const std::string& marker) {
  return !marker.empty() && buffer.find(marker) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::string okMarker = in.marker();
  std::string errorMarker = in.marker();

  modem::MarkerScan scan;
  std::string buffer;
  bool ended = false;  // what found() said last in this exchange
  scan.reset();

  while (!in.done()) {
    const uint8_t op = in.byte();
    if (op == kNewExchange || op == kNewMarkers) {
      if (op == kNewMarkers) {
        okMarker = in.marker();
        errorMarker = in.marker();
      }
      buffer.clear();
      scan.reset();
      ended = false;
      continue;
    }
    if (op == kEmptyWithoutReset) {
      buffer.clear();
      FUZZ_CHECK(!scan.found(buffer, okMarker, errorMarker));
      ended = false;
      continue;
    }
    buffer += in.bytes(op);
    const bool result = scan.found(buffer, okMarker, errorMarker);
    const bool expected = occurs(buffer, okMarker) || occurs(buffer, errorMarker);
    FUZZ_CHECK_MSG(result == expected,
                   "buffer of " + std::to_string(buffer.size()) + " bytes, found() said " + (result ? "yes" : "no"));
    FUZZ_CHECK(!ended || result);
    ended = result;
  }
  return 0;
}
