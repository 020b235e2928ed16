// One AT exchange: the command is written, then the wait runs until the
// receive handler finds a marker or a deadline passes.
#include <QPlainTextEdit>

#include "datamodule/DiagnosticLog.h"
#include "datamodule/umodul.h"
#include "modem/ProtocolTexts.h"
#include "platform/ByteWait.h"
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

// Looks on its tick, at least every 100 ms, the first time after a pause
// as it always has; the receive handler's signal ends a pause as soon as it
// clears FWaiting, so a reply is seen when it arrives. A port that closed
// under the wait (the device went away) brings nothing more, so the wait
// ends as if its deadline had passed; a write the device refused after it
// was queued fails the exchange.
void TFRMain::WaitForReply(std::unique_lock<std::mutex>& buffer, const modem::Deadlines& deadlines) {
  if (!FWaiting || FClosing) return;
  const platform::ByteWait wait{deadlines.reply, modem::kCheckInterval, platform::LookPace::OnTheTick};
  platform::waitForBytes(FRxArrived, buffer, wait, [&](platform::SteadyTime now) {
    if (!FWriteFailure.empty()) throw platform::EComPort(FWriteFailure);
    if (!FWaiting || FClosing) return true;
    if (modem::looksLikeNoReply(FRxBuffer) && now >= deadlines.noReply) return true;
    return !ComPort1.Connected();
  });
}
