#pragma once
// How kalvoran-check shows the window's 8-bit texts and the port's bytes:
// on a terminal line, in a trace line and in a JSON string.
//
// Control bytes are escaped the same way everywhere: \r, \n, \0, \z for
// Ctrl-Z (26) and \xHH (two upper-case hex digits) for any other byte below
// 32 and for 127. A backslash is doubled, so every escaped text reads back
// to exactly one byte string.
#include <string>

namespace check {

// A field's text for a terminal line: one trailing CR LF left off (the
// verdicts end with one), control bytes escaped, the other bytes read as
// Windows-1252 and written as UTF-8; the five bytes Windows-1252 leaves
// undefined are written as \xHH.
std::string displayText(const std::string& fieldText);

// Port bytes for a trace line, between double quotes: control bytes
// escaped, a double quote as \", and every byte above 126 as \xHH, since the
// conversation is bytes, not text.
std::string traceBytes(const std::string& bytes);

// One trace line, with its line feed: the milliseconds since the start,
// TX for bytes written to the modem or RX for bytes read from it, and the
// bytes as traceBytes shows them.
std::string traceLine(long long msSinceStart, bool outgoing, const std::string& bytes);

// A JSON string literal, quotes included, of a Windows-1252 text: written
// as UTF-8, with the characters JSON requires escaped, and every control
// character (C0, DEL and C1) as \u00XX.
std::string jsonString(const std::string& text);

}  // namespace check
