#pragma once
// --ports LIST: which ports one ITEMS is checked on, and the rule that no
// port is named twice in one run.
#include <optional>
#include <string>
#include <vector>

namespace check {

// The highest port number a list may name.
constexpr int kHighestPort = 9999;

struct PortList {
  std::vector<std::string> ports;  // port texts ("4"), in the order the list gives them
  std::string error;               // what is wrong, for standard error; empty when the list reads
};

// "4-7,9,12": single ports and ranges FROM-TO (FROM <= TO), separated by
// commas, each number decimal from 1 to kHighestPort without leading zeros
// or blanks (the port text names the port, so "04" would be another port).
// An empty item, a reversed range and a port named twice are refused.
PortList parsePortList(const std::string& list);

// The first port text that occurs twice, in the order given; nothing when
// every port is named once.
std::optional<std::string> firstRepeatedPort(const std::vector<std::string>& portTexts);

// ITEMS for one port of a --ports list: the given items with "com=PORT"
// after them, which wins over any com item they hold (later items win).
std::string itemsForPort(const std::string& items, const std::string& portText);

}  // namespace check
