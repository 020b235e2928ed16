#pragma once
// Finding an exchange's markers in its growing reply buffer. Each arrival is
// searched together with the few bytes before it that a marker split over
// two arrivals could start in, so the cost stays linear in the bytes
// received however large the buffer grows, and the answer is the same as a
// search of the whole buffer.
#include <string>

namespace modem {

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
