#include "modem/ReplyBuffer.h"

namespace modem {

void appendWithinLimit(std::string& buffer, const std::string& arrived, size_t limit, size_t keeps) {
  if (buffer.size() + arrived.size() <= limit) {
    buffer.append(arrived);
    return;
  }
  if (arrived.size() >= keeps) {
    buffer.assign(arrived, arrived.size() - keeps, keeps);
    return;
  }
  buffer.erase(0, buffer.size() - (keeps - arrived.size()));
  buffer.append(arrived);
}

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
