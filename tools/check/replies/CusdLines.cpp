// The +CUSD lines among the bytes after a USSD request, and when the
// network's answer is whole.
#include <algorithm>

#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/UssdReplies.h"

namespace check {

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Where the first "+CUSD:" that begins a line is, from `from` (in the bytes upper-cased once).
size_t cusdHeadAt(const std::string& upperBytes, size_t from) {
  for (size_t at = upperBytes.find("+CUSD:", from); at != std::string::npos; at = upperBytes.find("+CUSD:", at + 1))
    if (at == 0 || isLineEnd(upperBytes[at - 1])) return at;
  return std::string::npos;
}

// The rest of a +CUSD line from `at` (just after the head): nothing while
// it is not yet whole. `end` is left where the line's fields end, past its
// quoted text, which may hold line ends and even "+CUSD:" of its own.
std::optional<CusdLine> cusdFields(const std::string& bytes, size_t at, size_t& end) {
  const auto skipBlanks = [&] {
    while (at < bytes.size() && bytes[at] == ' ') ++at;
  };
  const auto digits = [&]() -> std::optional<int> {
    const size_t begin = at;
    while (at < bytes.size() && at - begin < 9 && bytes[at] >= '0' && bytes[at] <= '9') ++at;
    return at > begin ? std::optional<int>(std::stoi(bytes.substr(begin, at - begin))) : std::nullopt;
  };
  const size_t lineEnd = bytes.find_first_of("\r\n", at);
  skipBlanks();
  CusdLine line;
  const auto m = digits();
  skipBlanks();
  if (m && at < bytes.size() && bytes[at] == ',') {
    ++at;
    skipBlanks();
    if (at < bytes.size() && bytes[at] == '"') {
      const size_t close = bytes.find('"', at + 1);
      if (close == std::string::npos) return std::nullopt;  // the string is still coming
      line.str = bytes.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      const size_t stop = std::min(bytes.find_first_of(",\r\n", at), bytes.size());
      line.str = at::trimmed(bytes.substr(at, stop - at));
      at = stop;
    }
    skipBlanks();
    if (at < bytes.size() && bytes[at] == ',') {
      ++at;
      skipBlanks();
      line.dcs = digits();
      skipBlanks();
    }
  }
  if (at >= bytes.size()) return std::nullopt;  // its line end has not come yet
  end = at;
  if (m && isLineEnd(bytes[at])) {
    line.m = *m;
    return line;
  }
  if (lineEnd == std::string::npos) return std::nullopt;
  CusdLine unreadable;
  unreadable.m = -1;
  unreadable.str = bytes.substr(at, bytes.find_first_of("\r\n", at) - at);
  return unreadable;
}

}  // namespace

std::vector<CusdLine> cusdLinesIn(const std::string& bytes) {
  const std::string upperBytes = at::upper(bytes);
  std::vector<CusdLine> lines;
  for (size_t head = cusdHeadAt(upperBytes, 0); head != std::string::npos;) {
    size_t end = head;
    const auto line = cusdFields(bytes, head + 6, end);
    // A line still coming holds all that follows it (its text's quote is
    // open): what looks like a line there is part of that text.
    if (!line) break;
    lines.push_back(*line);
    head = cusdHeadAt(upperBytes, end);
  }
  return lines;
}

std::optional<CusdLine> cusdLineIn(const std::string& bytes) {
  const std::vector<CusdLine> lines = cusdLinesIn(bytes);
  return lines.empty() ? std::nullopt : std::optional<CusdLine>(lines.front());
}

std::optional<std::string> refusalAfterOk(const std::string& bytes) {
  bool okSeen = false;
  for (size_t begin = 0, end; (end = bytes.find_first_of("\r\n", begin)) != std::string::npos; begin = end + 1) {
    const auto result = at::finalResultOf(at::trimmed(bytes.substr(begin, end - begin)));
    if (result && result->kind == at::Final::Ok) okSeen = true;
    if (result && result->kind != at::Final::Ok && okSeen) return at::trimmed(bytes.substr(begin, end - begin));
  }
  return std::nullopt;
}

bool ussdAnswerWhole(const std::string& bytes, std::chrono::milliseconds quiet) {
  const std::vector<CusdLine> lines = cusdLinesIn(bytes);
  const bool answer = std::any_of(lines.begin(), lines.end(), [](const CusdLine& line) { return line.m != 2; });
  return answer || refusalAfterOk(bytes) || (!lines.empty() && quiet >= kAfterNoticeQuiet);
}

}  // namespace check
