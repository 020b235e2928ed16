#pragma once
// The modem protocol's markers and the texts the window shows, each written
// once: the worker, the test send, the port set-up and the exchange use
// these, and so does whatever reads the window's record of a run.
namespace modem::texts {

// Reply markers, found by exact, case-sensitive search.
inline constexpr char kOkMarker[] = "OK\r\n";
inline constexpr char kErrorMarker[] = "ERROR";
inline constexpr char kPromptMarker[] = ">";
// What a test's reply must hold to pass.
inline constexpr char kOkReply[] = "OK";

// The result fields' verdicts.
inline constexpr char kSuccess[] = "SUCCESS\r\n";
inline constexpr char kFailed[] = "FAILED\r\n";

// Messages in the AT field, each followed by the port text or the command.
inline constexpr char kErrorAccessCom[] = "Error Access com ";
inline constexpr char kModemErrorCom[] = "Modem ERROR COM";
inline constexpr char kErrorATCommand[] = "Error ATCOMMAND ";
// The test send's mark in the log.
inline constexpr char kSendLogMark[] = " Kirim Err: ";

}  // namespace modem::texts
