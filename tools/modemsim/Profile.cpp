/*
 * Reads profile texts line by line into a Profile and answers commands from it. parseProfile
 * resets the profile, strips a trailing CR and hands each line to parseLine. That function skips
 * blank and '#' lines, sends "> " lines to parseCommand and "<" lines to parseReplyLine, which
 * appends to the latest entry, and the rest to parseSetting. The first failure stops the read with
 * "line N: reason". Profile::find tries exact keys before '*' patterns, and the built-in texts are
 * parsed once on first use.
 */
#include "tools/modemsim/Profile.h"

#include "tools/modemsim/ProfileTexts.h"
#include "tools/modemsim/TextEscapes.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace modemsim {

namespace {

bool fail(std::string& why, int lineNumber, const std::string& reason) {
  why = "line " + std::to_string(lineNumber) + ": " + reason;
  return false;
}

// "WORD REST" -> WORD and REST; REST may be empty.
void splitFirst(const std::string& line, std::string& word, std::string& rest) {
  // Splits at the first blank only, so REST keeps any later blanks: "cell 1A 2B C" gives LAC "1A"
  // and CI "2B C".
  const size_t blank = line.find(' ');
  word = line.substr(0, blank);
  rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

bool parseNumber(const std::string& text, int& value) {
  // Only digits, and at most six of them, so atoi cannot overflow and the value lies between 0 and
  // 999999; a sign, a blank or an empty text is refused.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return false;
  value = std::atoi(text.c_str());
  return true;
}

// "N TEXT" of the cme/cms settings.
bool parseNumbered(const std::string& rest, std::map<int, std::string>& into) {
  std::string number, text;
  splitFirst(rest, number, text);
  int code = 0;
  if (!parseNumber(number, code) || text.empty()) return false;
  // "cms 500 Unknown error" maps 500 to "Unknown error"; a repeated code replaces the earlier
  // text.
  into[code] = text;
  return true;
}

bool parseSetting(const std::string& line, Profile& out, std::string& reason) {
  std::string word, rest;
  splitFirst(line, word, rest);
  if (word == "profile")
    out.name = rest;
  else if (word == "error")
    out.errorLine = rest;
  else if (word == "unknown")
    out.unknownLine = rest;
  else if (word == "location")
    out.location = rest;
  else if (word == "cell") {
    splitFirst(rest, out.lac, out.ci);
    if (out.lac.empty() || out.ci.empty()) {
      reason = "cell needs LAC and CI";
      return false;
    }
  } else if (word == "act") {
    if (!parseNumber(rest, out.act)) {
      reason = "act needs a number";
      return false;
    }
  } else if (word == "store") {
    std::string used, total;
    splitFirst(rest, used, total);
    if (!parseNumber(used, out.storeUsed) || !parseNumber(total, out.storeTotal)) {
      reason = "store needs USED and TOTAL";
      return false;
    }
  } else if (word == "bad-pdu") {
    if (!parseNumber(rest, out.badPduCms)) {
      reason = "bad-pdu needs a number";
      return false;
    }
  } else if (word == "cme" || word == "cms") {
    if (!parseNumbered(rest, word == "cme" ? out.cmeTexts : out.cmsTexts)) {
      reason = word + " needs a number and a text";
      return false;
    }
  } else {
    reason = "unknown setting \"" + word + "\"";
    return false;
  }
  // The name check runs after the setting is applied, so a "profile" line passes it while any
  // other setting before it fails; "profile" with no name fails as well.
  if (out.name.empty()) {
    reason = "the first setting must be profile NAME";
    return false;
  }
  return true;
}

bool parseCommand(const std::string& rest, Profile& out) {
  Entry entry;
  entry.key = rest;
  const std::string textSuffix = " [text]";
  // The key must be longer than the suffix, so a bare " [text]" is not stripped, and its blank
  // then gets the line refused below.
  if (entry.key.size() > textSuffix.size() &&
      entry.key.compare(entry.key.size() - textSuffix.size(), textSuffix.size(), textSuffix) == 0) {
    entry.key.resize(entry.key.size() - textSuffix.size());
    entry.textModeOnly = true;
  }
  // Keys hold no blanks, like the canonical commands they are compared with.
  if (entry.key.empty() || entry.key.find(' ') != std::string::npos) return false;
  out.entries.push_back(std::move(entry));
  return true;
}

bool parseReplyLine(const std::string& line, Profile& out, std::string& reason) {
  if (out.entries.empty()) {
    reason = "a reply before any command";
    return false;
  }
  ReplyPart part;
  std::string raw;
  // "<= " bytes go out unframed. A lone "<" gives an empty framed line. "<=" with no blank after
  // it matches neither form and is refused.
  if (line.compare(0, 3, "<= ") == 0) {
    part.framed = false;
    raw = line.substr(3);
  } else if (line == "<" || line.compare(0, 2, "< ") == 0) {
    raw = line.size() > 2 ? line.substr(2) : std::string();
  } else {
    reason = "a reply line begins with \"< \" or \"<= \"";
    return false;
  }
  // Escapes are resolved here, at parse time, so entries hold the final bytes apart from
  // {placeholders}.
  if (!unescapeText(raw, part.text, reason)) return false;
  out.entries.back().reply.push_back(std::move(part));
  return true;
}

bool parseLine(const std::string& line, Profile& out, std::string& reason) {
  if (line.empty() || line[0] == '#') return true;
  if (line[0] == '>') {
    // Commands need the profile name first, like every setting other than "profile".
    if (out.name.empty()) {
      reason = "the first setting must be profile NAME";
      return false;
    }
    if (line.size() < 3 || line[1] != ' ' || !parseCommand(line.substr(2), out)) {
      reason = "a command line is \"> COMMAND\" or \"> COMMAND [text]\"";
      return false;
    }
    return true;
  }
  if (line[0] == '<') return parseReplyLine(line, out, reason);
  return parseSetting(line, out, reason);
}

const Entry* findExact(const std::vector<Entry>& entries, const std::string& canon, bool textModeOnly) {
  for (const Entry& e : entries) {
    if (e.textModeOnly == textModeOnly && e.key == canon) return &e;
  }
  return nullptr;
}

std::vector<Profile> parseBuiltIns() {
  std::vector<Profile> profiles;
  for (const ProfileText& source : profileTexts()) {
    Profile profile;
    std::string why;
    if (!parseProfile(source.text, profile, why)) {
      // The texts are part of the program, so a broken one is reported on stderr and the program
      // stops before any profile is used.
      std::fprintf(stderr, "kalvoran-modemsim: built-in profile %s: %s\n", source.file, why.c_str());
      std::abort();
    }
    profiles.push_back(std::move(profile));
  }
  return profiles;
}

}  // namespace

// Worked example for "A*C" against "ABBC": 'A' matches. '*' records starP 1 and starT 1. 'C' fails
// against 'B', so the star absorbs one more character and t becomes 2. 'C' fails again, so t
// becomes 3. 'C' then matches, text and pattern end together, and the result is true.
bool matchesPattern(const std::string& pattern, const std::string& text) {
  // Iterative glob with one backtrack point: enough for '*' alone.
  size_t p = 0, t = 0, starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

const Entry* Profile::find(const std::string& canon, bool textMode) const {
  if (textMode) {
    if (const Entry* e = findExact(entries, canon, true)) return e;
  }
  if (const Entry* e = findExact(entries, canon, false)) return e;
  for (const Entry& e : entries) {
    // Reached only after both exact passes; keys without '*' were already checked there, and
    // text-mode-only patterns are skipped outside text mode. Among several matching patterns, the
    // earliest in the text wins.
    if (e.key.find('*') == std::string::npos || (e.textModeOnly && !textMode)) continue;
    if (matchesPattern(e.key, canon)) return &e;
  }
  return nullptr;
}

bool parseProfile(const std::string& text, Profile& out, std::string& why) {
  out = Profile{};
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    // Dropping the CR lets a file with CRLF endings parse like one with LF endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string reason;
    if (!parseLine(line, out, reason)) return fail(why, lineNumber, reason);
  }
  if (out.name.empty()) return fail(why, lineNumber, "no profile NAME");
  return true;
}

const std::vector<Profile>& builtInProfiles() {
  // A function-local static: parsed once, on the first call, with initialisation that is
  // thread-safe from C++11 on.
  static const std::vector<Profile> profiles = parseBuiltIns();
  return profiles;
}

const Profile* findProfile(const std::string& name) {
  for (const Profile& p : builtInProfiles()) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// front() is the default profile because profileTexts lists it first.
const Profile& defaultProfile() { return builtInProfiles().front(); }

}  // namespace modemsim
