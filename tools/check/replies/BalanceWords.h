#pragma once
// The words the balance reader knows, and the folding it compares them by.
// Every comparison is made on the text folded once (foldedText), which keeps
// each character's bytes at the same offsets, so what is found there can be
// taken from the text as it was written. Pure.
#include <cstddef>
#include <string>

namespace check {

// ASCII, Latin-1 and Cyrillic capitals to their small letters; every other
// byte as it is. The result has the text's length.
std::string foldedText(const std::string& text);

// A byte of a word: an ASCII letter, a byte of a character beyond ASCII
// (letters of other scripts, and the currency signs), or "$".
bool isWordByte(char c);
// Whether `at` begins a word / `end` ends one in the folded text.
bool wordStartsAt(const std::string& folded, size_t at);
bool wordEndsAt(const std::string& folded, size_t end);

enum class ContextWord { None, Balance, Debt };
// Whether the word of the folded text at [begin, end) begins with a word for
// a balance ("Saldo", "balances", "رصيدك") or for a debt ("долг", "debt").
ContextWord contextWordOf(const std::string& folded, size_t begin, size_t end);

// The length of the longest currency that ends at `end` (whole, a word
// boundary before it) or begins at `begin` (a boundary after it); 0 for none.
size_t currencyEndingAt(const std::string& folded, size_t end);
size_t currencyBeginningAt(const std::string& folded, size_t begin);

// Whether the word at `begin` names a unit of a quantity ("GB", "minutes",
// "hari", "SMS"): a figure before it is a quantity, never money.
bool isUnitAt(const std::string& folded, size_t begin);

}  // namespace check
