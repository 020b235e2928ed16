/*
 * Expands a --ports list into port texts in the order given, refusing a malformed item, a reversed
 * range or any port met twice across items. Each text is a canonical decimal, so one port has one
 * text, and itemsForPort appends it to the ITEMS string.
 */
#include "tools/check/options/PortList.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace check {

namespace {

// A port number as the list writes it; nothing when it is not one.
std::optional<int> portNumber(const std::string& text) {
  // Four characters at most keeps stoi within int, and the value at or below 9999 before the bound
  // check.
  const bool digits = !text.empty() && text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  if (!digits || text[0] == '0') return std::nullopt;
  const int number = std::stoi(text);
  if (number > kHighestPort) return std::nullopt;
  return number;
}

std::vector<std::string> commaItems(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  // Each comma closes an item, so ",4" or "4," yields an empty item and an empty list yields one
  // empty item; all of these are refused.
  for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
    items.push_back(list.substr(start, comma - start));
  items.push_back(list.substr(start));
  return items;
}

PortList refused(const std::string& why) { return PortList{{}, why}; }

}  // namespace

PortList parsePortList(const std::string& list) {
  PortList out;
  std::set<int> named;
  for (const std::string& item : commaItems(list)) {
    if (item.empty()) return refused("--ports: an empty item in \"" + list + "\"");
    const size_t dash = item.find('-');
    const auto from = portNumber(item.substr(0, dash));
    // A second dash lands in the right half, so "4-5-6" is refused; "4-" gives an empty right half
    // and is refused too.
    const auto to = dash == std::string::npos ? from : portNumber(item.substr(dash + 1));
    if (!from || !to)
      return refused("--ports: \"" + item + "\" is no port from 1 to " + std::to_string(kHighestPort) +
                     " nor a range FROM-TO");
    if (*from > *to) return refused("--ports: the range \"" + item + "\" runs backwards");
    for (int port = *from; port <= *to; ++port) {
      if (!named.insert(port).second) return refused("--ports: port " + std::to_string(port) + " is named twice");
      out.ports.push_back(std::to_string(port));
    }
  }
  return out;
}

std::optional<std::string> firstRepeatedPort(const std::vector<std::string>& portTexts) {
  std::set<std::string> seen;
  for (const std::string& port : portTexts)
    if (!seen.insert(port).second) return port;
  return std::nullopt;
}

std::string itemsForPort(const std::string& items, const std::string& portText) {
  // Items "a=1" on port 4 give "a=1#com=4"; no items give "com=4".
  return (items.empty() ? "" : items + "#") + "com=" + portText;
}

}  // namespace check
