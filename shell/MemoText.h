#pragma once
// The hidden memos' text: the exact 8-bit text the program gave them (the
// text document folds line ends), kept as a bounded tail. A flood of trace
// lines or a reply of many megabytes costs at most kMemoKeeps bytes here,
// and each append works on the tail in place.
#include <QPlainTextEdit>
#include <cstddef>
#include <mutex>
#include <string>

// How much of its latest text a memo keeps; what came before is dropped
// and kDroppedMarker stands in its place.
constexpr size_t kMemoKeeps = 64 * 1024;
extern const char* const kDroppedMarker;

class TMemoTail {
 public:
  explicit TMemoTail(size_t keeps = kMemoKeeps) : FKeeps(keeps) {}
  void replace(const std::string& text);
  // In place; the bytes before the tail are let go only once twice as many
  // are held, so a flood of small appends costs O(1) each.
  void append(const std::string& text);
  // The marker followed by the last `keeps` bytes once anything was
  // dropped, else every byte.
  std::string text() const;
  bool dropped() const { return FDropped || FHeld.size() > FKeeps; }

 private:
  size_t FKeeps;
  std::string FHeld;  // the tail, with up to as much again before it
  bool FDropped = false;
};

// A memo that holds its text as such a tail. Changes from any thread are
// gathered here and shown by one hand-over at a time, so a flood of them
// queues one change for the window's thread, not one per call. The text
// document shows the tail, with at most as much again before it.
class TMemo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

  // Any thread. True when the caller must hand a call of Show() over,
  // false when one is on its way already.
  bool QueueReplace(const std::string& text);
  bool QueueAppend(const std::string& text);
  // The window's thread: applies what was gathered since the last call.
  void Show();
  // The window's thread.
  std::string Text() const { return FShown.text(); }

 private:
  bool queued();

  std::mutex FPendingLock;
  TMemoTail FPending;  // the replacement, or the appended text
  bool FPendingReplaces = false;
  bool FShowQueued = false;
  TMemoTail FShown;
};
