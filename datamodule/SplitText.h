#pragma once
// TdtModul::SplitText's rule, without Qt, so the Windows build tests it.
#include <string>
#include <vector>

namespace datamodule {

// Pieces of S between occurrences of D: consecutive delimiters give empty
// pieces, a trailing delimiter no empty last piece; `count` gets the size.
std::vector<std::string> SplitText(const std::string& S, const std::string& D, int& count);

}  // namespace datamodule
