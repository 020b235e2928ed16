/*
 * Derives a modem's identity from its report, escapes it into a file name, and converts verdict
 * histories to and from one-letter text. historyText and parseHistory both map through kLetters,
 * and newest trims parsed or extended histories to the last kHistoryLength entries. States without
 * a letter are dropped from the text.
 */
#include "tools/rack/VerdictHistory.h"

#include <cstdio>

namespace rack {

namespace {

struct Letter {
  TileState state;
  char letter;
};

const Letter kLetters[] = {
    {TileState::Ready, 'R'}, {TileState::Degraded, 'D'}, {TileState::CannotSend, 'C'}, {TileState::Held, 'H'}};

std::vector<TileState> newest(std::vector<TileState> history) {
  // Keeps the tail: 30 entries lose the first 6.
  if (history.size() > kHistoryLength) history.erase(history.begin(), history.end() - kHistoryLength);
  return history;
}

bool safe(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-';
}

}  // namespace

std::string identityOf(const check::PortReport& report) {
  if (report.health) {
    const check::Health& health = *report.health;
    // IMEI wins over ICCID; the port is only the fallback.
    if (health.imei.parsed() && !health.imei.value.empty()) return "imei-" + health.imei.value;
    if (health.iccid && health.iccid->parsed() && !health.iccid->value.empty()) return "iccid-" + health.iccid->value;
  }
  return "port-" + report.run.portText;
}

std::string historyFileName(const std::string& identity) {
  std::string name;
  for (unsigned char byte : identity) {
    if (safe(byte)) {
      name += static_cast<char>(byte);
      continue;
    }
    char escaped[4];
    // Four bytes fit "%", two hex digits and the terminator, so "." becomes "%2E"; "%" itself is
    // escaped too.
    std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
    name += escaped;
  }
  return name + ".txt";
}

std::string historyText(const std::vector<TileState>& history) {
  std::string text;
  for (TileState state : history)
    for (const Letter& each : kLetters)
      if (each.state == state) text += each.letter;
  return text + "\n";
}

std::vector<TileState> parseHistory(const std::string& text) {
  std::vector<TileState> history;
  for (char byte : text)
    for (const Letter& each : kLetters)
      if (each.letter == byte) history.push_back(each.state);
  return newest(std::move(history));
}

std::vector<TileState> withVerdict(std::vector<TileState> history, TileState state) {
  if (state == TileState::Checking || state == TileState::Recovering) return history;
  history.push_back(state);
  return newest(std::move(history));
}

}  // namespace rack
