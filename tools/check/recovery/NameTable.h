#pragma once
// The recovery's words (classes, steps, held reasons): one table each of a
// value and its name, read both ways.
#include <optional>
#include <string>
#include <vector>

namespace check::recovery {

template <typename Value>
struct Named {
  Value value;
  const char* name;
};

template <typename Value, size_t N>
std::string nameIn(const Named<Value> (&table)[N], Value value) {
  for (const Named<Value>& row : table)
    if (row.value == value) return row.name;
  return "unknown";
}

template <typename Value, size_t N>
std::optional<Value> valueIn(const Named<Value> (&table)[N], const std::string& name) {
  for (const Named<Value>& row : table)
    if (name == row.name) return row.value;
  return std::nullopt;
}

template <typename Value, size_t N>
std::vector<Value> valuesIn(const Named<Value> (&table)[N]) {
  std::vector<Value> values;
  for (const Named<Value>& row : table) values.push_back(row.value);
  return values;
}

}  // namespace check::recovery
