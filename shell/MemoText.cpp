#include "shell/MemoText.h"

#include "platform/Win1252.h"

const char* const kDroppedMarker = "[earlier text dropped]\r\n";

void TMemoTail::replace(const std::string& text) {
  FDropped = text.size() > FKeeps;
  if (FDropped)
    FHeld.assign(text, text.size() - FKeeps, FKeeps);  // only the tail is copied
  else
    FHeld = text;
}

void TMemoTail::append(const std::string& text) {
  FHeld.append(text);
  if (FHeld.size() <= 2 * FKeeps) return;
  FHeld.erase(0, FHeld.size() - FKeeps);
  FDropped = true;
}

std::string TMemoTail::text() const {
  if (!dropped()) return FHeld;
  return kDroppedMarker + FHeld.substr(FHeld.size() - FKeeps);
}

bool TMemo::QueueReplace(const std::string& text) {
  std::lock_guard<std::mutex> hold(FPendingLock);
  FPending.replace(text);
  FPendingReplaces = true;
  return queued();
}

bool TMemo::QueueAppend(const std::string& text) {
  std::lock_guard<std::mutex> hold(FPendingLock);
  FPending.append(text);
  if (FPending.dropped()) FPendingReplaces = true;  // nothing shown now stays
  return queued();
}

bool TMemo::queued() {
  const bool mustHandOver = !FShowQueued;
  FShowQueued = true;
  return mustHandOver;
}

void TMemo::Show() {
  TMemoTail pending;
  bool replaces = false;
  {
    std::lock_guard<std::mutex> hold(FPendingLock);
    if (!FShowQueued) return;
    std::swap(pending, FPending);
    replaces = FPendingReplaces;
    FPendingReplaces = false;
    FShowQueued = false;
  }
  if (replaces) {
    FShown = pending;
    setPlainText(platform::fromWin1252(FShown.text()));
    return;
  }
  const std::string appended = pending.text();
  FShown.append(appended);
  moveCursor(QTextCursor::End);
  insertPlainText(platform::fromWin1252(appended));
  // The document is cut back to the tail only once it holds twice as much,
  // so a flood of appends costs one new layout per kMemoKeeps bytes.
  if (document()->characterCount() > static_cast<int>(2 * kMemoKeeps))
    setPlainText(platform::fromWin1252(FShown.text()));
}
