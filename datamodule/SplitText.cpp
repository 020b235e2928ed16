#include "datamodule/SplitText.h"

namespace datamodule {

std::vector<std::string> SplitText(const std::string& S, const std::string& D, int& count) {
  std::vector<std::string> pieces;
  size_t from = 0;
  if (!D.empty()) {
    for (size_t at = S.find(D, from); at != std::string::npos; at = S.find(D, from)) {
      pieces.push_back(S.substr(from, at - from));
      from = at + D.size();
    }
  }
  if (from < S.size()) pieces.push_back(S.substr(from));
  count = static_cast<int>(pieces.size());
  return pieces;
}

}  // namespace datamodule
