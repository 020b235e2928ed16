#pragma once
// The balance in a USSD text without a pattern, read in one pass over the
// text (the cost grows with its length, never with the square of it). Pure.
#include <optional>
#include <string>

#include "tools/check/replies/UssdReplies.h"

namespace check {

// The amount after a word for a balance, else the first amount with a
// currency beside it; nothing when neither is in the text. A USSD code, a
// date, a time, a phone number, a menu's item number and a quantity (a
// figure before "GB", "minutes", "hari"...) are never an amount. A minus
// sign before the amount, or a word for a debt before it, makes it negative.
std::optional<Balance> balanceInText(const std::string& text);

// "12.500" 12500, "5.000,00" 5000.00, "12,500.00" 12500.00, "5.20" 5.20,
// "123,45" 123.45: both marks present, the last is the decimal mark; one
// alone, it groups thousands when three digits follow it each time, else it
// is the decimal mark. Nothing for marks that do not read.
std::optional<std::string> amountOf(const std::string& number);

}  // namespace check
