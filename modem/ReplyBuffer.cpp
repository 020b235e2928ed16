#include "modem/ReplyBuffer.h"

namespace modem {

bool MarkerScan::occursFrom(const std::string& buffer, const std::string& marker, size_t searched) {
  if (marker.empty()) return false;
  const size_t overlap = marker.size() - 1;
  const size_t from = searched > overlap ? searched - overlap : 0;
  return buffer.find(marker, from) != std::string::npos;
}

bool MarkerScan::found(const std::string& buffer, const std::string& okMarker, const std::string& errorMarker) {
  if (buffer.size() < FSearched) FSearched = 0;  // emptied without a reset
  if (FSearched == 0) FFound = false;
  if (!FFound) FFound = occursFrom(buffer, okMarker, FSearched) || occursFrom(buffer, errorMarker, FSearched);
  FSearched = buffer.size();
  return FFound;
}

}  // namespace modem
