/*
 * Reads one --pair text into port texts and a number, then turns the run's --pair options or
 * --pairs ring into links between places in the --ports list, refusing a port the list lacks or a
 * port that sends twice or receives twice. pairRoles folds those links into one role per place,
 * which works because pairLinks lets each place send at most once and receive at most once. Every
 * failure leaves its message in `why` and returns nothing or an empty list.
 */
#include "tools/check/options/Pairs.h"

#include "tools/check/options/PortList.h"

namespace check {

namespace {

constexpr size_t kFewestDigits = 7;

bool isPortText(const std::string& text) {
  return !text.empty() && text.size() <= 4 && text[0] != '0' &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

std::string numberFault(const std::string& number) {
  const size_t from = number.compare(0, 1, "+") == 0 ? 1 : 0;
  if (number.size() <= from || number.find_first_not_of("0123456789", from) != std::string::npos)
    return "NUMBER takes digits with an optional leading +, not \"" + number + "\"";
  // As for an own number: the digits after the "+" or the national "0".
  const size_t lead = number.find_first_not_of('0', from);
  // Leading zeros after the optional "+" are skipped before counting: "+0812345" leaves 6 digits
  // and is refused, "112" leaves 3, and a number of zeros only leaves none.
  if (lead == std::string::npos || number.size() - lead < kFewestDigits)
    return "NUMBER \"" + number + "\" has fewer than 7 digits (an emergency or service code): nothing is sent there";
  return "";
}

std::optional<size_t> placeOf(const std::vector<std::string>& ports, const std::string& port) {
  for (size_t i = 0; i < ports.size(); ++i)
    if (ports[i] == port) return i;
  return std::nullopt;
}

}  // namespace

std::optional<PairOption> parsePairOption(const std::string& text, std::string& why) {
  const size_t colon = text.find(':');
  const size_t equals = text.find('=');
  PairOption pair;
  pair.from = text.substr(0, colon);
  // For "3:4=+62812" colon is 1 and equals is 3, so `to` is the single character between them;
  // without "=" it runs to the end. When "=" comes before ":" the length wraps, but the check
  // below refuses that case.
  pair.to = colon == std::string::npos
                ? ""
                : text.substr(colon + 1, equals == std::string::npos ? equals : equals - colon - 1);
  if (equals != std::string::npos) pair.number = text.substr(equals + 1);
  // The stoi calls run only after isPortText has passed, so they see at most four digits.
  if (colon == std::string::npos || (equals != std::string::npos && equals < colon) || !isPortText(pair.from) ||
      !isPortText(pair.to) || std::stoi(pair.from) > kHighestPort || std::stoi(pair.to) > kHighestPort) {
    why = "--pair takes A:B[=NUMBER] with ports A and B of --ports, such as 3:4, not \"" + text + "\"";
    return std::nullopt;
  }
  if (pair.from == pair.to) {
    why = "--pair " + text + " names port " + pair.from + " twice: a modem texting itself is --loopback";
    return std::nullopt;
  }
  if (equals != std::string::npos) {
    const std::string fault = numberFault(pair.number);
    if (!fault.empty()) {
      why = "--pair " + text + ": " + fault;
      return std::nullopt;
    }
  }
  return pair;
}

std::vector<PairLink> pairLinks(const std::vector<std::string>& ports, const std::vector<PairOption>& pairs, bool ring,
                                std::string& why) {
  std::vector<PairLink> links;
  if (ring) {
    if (ports.size() < 2) why = "--pairs ring needs at least two ports in --ports";
    // Three ports give 0→1, 1→2 and 2→0; the size test keeps a lone port from linking to itself.
    for (size_t i = 0; ports.size() >= 2 && i < ports.size(); ++i) links.push_back({i, (i + 1) % ports.size(), ""});
    return why.empty() ? links : std::vector<PairLink>();
  }
  std::vector<bool> sends(ports.size()), receives(ports.size());
  for (const PairOption& pair : pairs) {
    const auto from = placeOf(ports, pair.from), to = placeOf(ports, pair.to);
    if (!from || !to) {
      why = "--pair " + pair.from + ":" + pair.to + " names port " + (from ? pair.to : pair.from) +
            ", which --ports does not list";
      return {};
    }
    // A port may send in one pair and receive in another; only a second send or a second receive
    // is refused.
    if (sends[*from] || receives[*to]) {
      why = "--pair " + pair.from + ":" + pair.to + ": port " +
            (sends[*from] ? pair.from + " sends" : pair.to + " receives") + " in another pair already";
      return {};
    }
    sends[*from] = receives[*to] = true;
    links.push_back({*from, *to, pair.number});
  }
  return links;
}

std::vector<PairRole> pairRoles(size_t ports, const std::vector<PairLink>& links) {
  std::vector<PairRole> roles(ports);
  for (const PairLink& link : links) {
    roles[link.from].sends = link;
    roles[link.to].receives = link;
  }
  return roles;
}

}  // namespace check
