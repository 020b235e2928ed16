// The port's event handlers. They run on the port's event thread and never
// wait for the window's thread.
#include <QPlainTextEdit>

#include "shell/percobaan.h"

namespace {
// The status panel is 50 pixels wide; it is handed at most this much of the
// buffer, so a flood costs a bounded copy per arrival and none once the
// shown part can no longer change.
constexpr size_t kPanelShows = 4096;
}  // namespace

void TFRMain::ComPort1RxChar(int Count) {
  try {
    const std::string arrived = ComPort1.ReadStr(Count);
    std::string shown;
    bool panelChanges = false;
    {
      std::lock_guard<std::mutex> hold(FBufferLock);
      panelChanges = FRxBuffer.size() < kPanelShows && !arrived.empty();
      modem::appendWithinLimit(FRxBuffer, arrived);
      if (FScan.found(FRxBuffer, FOkMarker, FErrorMarker)) {
        FWaiting = false;
        FRxArrived.notify_all();
      }
      if (panelChanges) shown = FRxBuffer.substr(0, kPanelShows);
    }
    // A multi-line label in a one-line bar would show a reply that starts
    // with CR LF as blank, so the panel gets the text on one line.
    if (panelChanges) SetPanelText(2, modem::panelText(shown));
  } catch (...) {
    // A failed read costs only what it did not read.
  }
}

void TFRMain::ComPort1Rx80Full() { AppendMemoText(Memo1, "80FULL\r\n"); }

void TFRMain::ComPort1RLSDChange(bool /*OnOff*/) { AppendMemoText(Memo1, "RLSDCHANGE\r\n"); }

void TFRMain::ComPort1TxEmpty() {}

// The waiting exchange sees the refusal at once and reports it as it does a
// write refused when it was made.
void TFRMain::ComPort1WriteError(const std::string& message) {
  std::lock_guard<std::mutex> hold(FBufferLock);
  FWriteFailure = message;
  FRxArrived.notify_all();
}
