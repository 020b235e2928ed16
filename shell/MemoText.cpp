#include "shell/MemoText.h"

#include "platform/Win1252.h"

const char* const kDroppedMarker = "[earlier text dropped]\r\n";

void TMemoTail::replace(const std::string& text) {
  FDropped = false;
  if (text.size() <= FKeeps) {
    FText = text;
    return;
  }
  FText.assign(text, text.size() - FKeeps, FKeeps);  // only the tail is copied
  FText.insert(0, kDroppedMarker);
  FDropped = true;
}

bool TMemoTail::append(const std::string& text) {
  FText.append(text);
  const size_t marker = FDropped ? std::char_traits<char>::length(kDroppedMarker) : 0;
  if (FText.size() - marker <= FKeeps) return true;
  keepTail();
  return false;
}

void TMemoTail::keepTail() {
  const size_t marker = std::char_traits<char>::length(kDroppedMarker);
  if (!FDropped) FText.insert(0, kDroppedMarker);
  FDropped = true;
  FText.erase(marker, FText.size() - marker - FKeeps);
}

bool TMemo::QueueReplace(const std::string& text) {
  std::lock_guard<std::mutex> hold(FPendingLock);
  FPending.replace(text);
  FPendingReplaces = true;
  return queued();
}

bool TMemo::QueueAppend(const std::string& text) {
  std::lock_guard<std::mutex> hold(FPendingLock);
  if (!FPending.append(text)) FPendingReplaces = true;  // nothing shown now stays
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
  FShown.append(pending.text());
  moveCursor(QTextCursor::End);
  insertPlainText(platform::fromWin1252(pending.text()));
  // The document is cut back to the tail only once it holds twice as much,
  // so a flood of appends costs one new layout per kMemoKeeps bytes.
  if (document()->characterCount() > static_cast<int>(2 * kMemoKeeps)) setPlainText(platform::fromWin1252(FShown.text()));
}
