#pragma once
// The histories written on a thread of their own: a file is replaced whole
// and synced to disk, which on a loaded machine takes tens of milliseconds,
// so the window's thread only hands the verdicts over. A history handed over
// again before it was written is written once, as it stands last; the
// destructor writes what is still waiting.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/rack/HistoryStore.h"

namespace rack {

class HistoryWriter {
 public:
  explicit HistoryWriter(HistoryStore store);
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  const HistoryStore& store() const { return FStore; }
  // Any thread; returns at once.
  void save(const std::string& identity, const std::vector<TileState>& history);
  // Waits until everything handed over so far is written (or failed).
  void flush();

 private:
  void run();

  const HistoryStore FStore;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::map<std::string, std::vector<TileState>> FWaiting;
  bool FWriting = false;
  bool FEnding = false;
  std::thread FThread;
};

}  // namespace rack
