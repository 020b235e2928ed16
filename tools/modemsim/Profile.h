// How one modem model speaks: its replies, read from a profile text.
//
// A profile text is a small recorded dialogue plus a few settings, one per
// line ('#' starts a comment line):
//
//   profile NAME          the name --profile selects (required, first setting)
//   error TEXT            the device's error line (default ERROR)
//   unknown TEXT          its line for a command it does not know (default: the error line)
//   location TEXT         what +CREG adds in mode 2 while registered, e.g. ,"{lac}","{ci}"
//   cell LAC CI           the location values
//   act N                 the access technology AT+COPS? gives (absent: none given)
//   store USED TOTAL      the message store AT+CPMS? gives, unless a knob says otherwise
//   bad-pdu N             +CMS ERROR code for a PDU that does not match its announced
//                         length (absent: the error line)
//   cme N TEXT, cms N TEXT  the verbose form of an error number (shown after AT+CMEE=2)
//   > COMMAND [text]      a command as the modem reads it (upper case, no blanks);
//                         '*' stands for any run of characters; [text] only in text mode
//   < LINE                a reply line, framed as "\r\n" LINE "\r\n"
//   <= BYTES              reply bytes sent as they are (the "> " prompt)
//
// Reply texts may use the escapes of TextEscapes.h and {placeholders} that
// the dialect fills from the modem's state (see Dialect.h). "@sent" names
// the reply to an accepted message; "@cnum" the reply to AT+CNUM when the
// network knows the own number ({number}, {type}).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace modemsim {

struct ReplyPart {
  bool framed = true;  // "\r\n" text "\r\n", or the text as it is
  std::string text;    // may hold {placeholders}
};

struct Entry {
  std::string key;  // canonical command; '*' matches any run of characters
  bool textModeOnly = false;
  std::vector<ReplyPart> reply;
};

struct Profile {
  std::string name;
  std::string errorLine = "ERROR";
  std::string unknownLine;  // empty: the error line
  std::string location;
  std::string lac;
  std::string ci;
  int badPduCms = 0;
  int act = -1;
  int storeUsed = 0;
  int storeTotal = 20;
  std::map<int, std::string> cmeTexts;
  std::map<int, std::string> cmsTexts;
  std::vector<Entry> entries;  // in the order of the text

  // The entry that answers a canonical command: an exact key first (the
  // text-mode variant first while in text mode), then the first pattern
  // that matches. Null when the device does not know the command.
  const Entry* find(const std::string& canon, bool textMode) const;
};

// Reads a profile text. Returns false with the line and the reason in why.
bool parseProfile(const std::string& text, Profile& out, std::string& why);

// '*' matches any run of characters (none included); every other character itself.
bool matchesPattern(const std::string& pattern, const std::string& text);

// The profiles built into the program: the default one first, then the
// recorded devices. Parsed once; a text that does not parse stops the program
// at start-up with the reason, since it is part of the build.
const std::vector<Profile>& builtInProfiles();
const Profile* findProfile(const std::string& name);  // exact name; null when unknown
const Profile& defaultProfile();

}  // namespace modemsim
