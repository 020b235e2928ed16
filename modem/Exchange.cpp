// One AT exchange: the command is written, then the wait runs until the
// receive handler finds a marker or a deadline passes.
#include <QPlainTextEdit>

#include "datamodule/DiagnosticLog.h"
#include "datamodule/umodul.h"
#include "modem/ProtocolTexts.h"
#include "shell/percobaan.h"

void TFRMain::SendATCommand(const std::string& command, int timeOut, const std::string& okMarker,
                            const std::string& errorMarker, std::string& reply) {
  std::lock_guard<std::mutex> exchange(FExchangeLock);
  {
    // One hold, so no arrival is matched against the old markers and every
    // character from here on belongs to this exchange.
    std::lock_guard<std::mutex> buffer(FBufferLock);
    FWaiting = true;
    FRxBuffer.clear();
    FScan.reset();
    FWriteFailure.clear();
    FOkMarker = okMarker;
    FErrorMarker = errorMarker;
  }
  if (FStopped) return;
  try {
    SetMemoText(Memo1, "START " + command);
    SetPanelText(1, command);
    const modem::Deadlines deadlines = modem::fixDeadlines(timeOut, platform::steadyNow(), platform::wallNow());
    ComPort1.WriteStr(command);
    std::unique_lock<std::mutex> buffer(FBufferLock);
    WaitForReply(buffer, deadlines);
    reply = FRxBuffer;
  } catch (const std::exception& error) {
    const std::string port = PortText();
    RecordExchangeError(error.what());
    dtModul->AppendLog(diagnostic_log::fileNameFor(port), diagnostic_log::entry(" " + std::string(error.what())));
    if (!port.empty()) ShowModemError(modem::texts::kErrorATCommand + command);
  }
}

// Checks at least every 100 ms; the receive handler's signal ends a pause
// as soon as it clears FWaiting, so a reply is seen when it arrives. A port
// that closed under the wait (the device went away) brings nothing more, so
// the wait ends as if its deadline had passed; a write the device refused
// after it was queued fails the exchange.
void TFRMain::WaitForReply(std::unique_lock<std::mutex>& buffer, const modem::Deadlines& deadlines) {
  while (FWaiting && !FClosing) {
    platform::waitSteady(FRxArrived, buffer, modem::kCheckInterval);
    if (!FWriteFailure.empty()) throw platform::EComPort(FWriteFailure);
    const auto now = platform::steadyNow();
    if (modem::looksLikeNoReply(FRxBuffer) && now >= deadlines.noReply) break;
    if (now >= deadlines.reply) break;
    if (!ComPort1.Connected()) break;
  }
}
