#pragma once
// Finding an exchange's markers in its growing reply buffer. Each arrival is
// searched together with the few bytes before it that a marker split over
// two arrivals could start in, so the cost stays linear in the bytes
// received however large the buffer grows, and the answer is the same as a
// search of the whole buffer.
#include <string>

namespace modem {

// The reply buffer's bound. A modem's answer is a few hundred bytes; a port
// that streams without end (a wrong port, a diagnostic one) would otherwise
// grow the buffer, and the reply copied from it, without limit. Once the
// buffer would pass kRxBufferLimit it keeps only its last kRxBufferKeeps
// bytes (and what arrives), so a marker among the latest bytes is still in
// the reply. A marker that had arrived earlier was found before its bytes
// went; the scan below starts afresh on a buffer that shrank.
constexpr size_t kRxBufferLimit = 16 * 1024 * 1024;
constexpr size_t kRxBufferKeeps = 8 * 1024 * 1024;
void appendWithinLimit(std::string& buffer, const std::string& arrived, size_t limit = kRxBufferLimit,
                       size_t keeps = kRxBufferKeeps);

class MarkerScan {
 public:
  // A new exchange: its buffer starts empty.
  void reset() { FSearched = 0; }
  // True when either marker occurs anywhere in `buffer`, which has grown
  // since the last call. An empty marker never matches.
  bool found(const std::string& buffer, const std::string& okMarker, const std::string& errorMarker);

 private:
  static bool occursFrom(const std::string& buffer, const std::string& marker, size_t searched);
  size_t FSearched = 0;
  bool FFound = false;
};

}  // namespace modem
