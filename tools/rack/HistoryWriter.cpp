#include "tools/rack/HistoryWriter.h"

namespace rack {

HistoryWriter::HistoryWriter(HistoryStore store) : FStore(std::move(store)), FThread([this] { run(); }) {}

HistoryWriter::~HistoryWriter() {
  {
    std::lock_guard<std::mutex> hold(FLock);
    FEnding = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void HistoryWriter::save(const std::string& identity, const std::vector<TileState>& history) {
  {
    std::lock_guard<std::mutex> hold(FLock);
    FWaiting[identity] = history;
  }
  FChanged.notify_all();
}

void HistoryWriter::flush() {
  std::unique_lock<std::mutex> hold(FLock);
  FChanged.wait(hold, [this] { return FWaiting.empty() && !FWriting; });
}

// Writes one history at a time without the lock, so save() never waits on
// the disk; what waits when the writer is asked to end is still written.
void HistoryWriter::run() {
  std::unique_lock<std::mutex> hold(FLock);
  for (;;) {
    FChanged.wait(hold, [this] { return FEnding || !FWaiting.empty(); });
    if (FWaiting.empty()) return;
    auto next = FWaiting.extract(FWaiting.begin());
    FWriting = true;
    hold.unlock();
    FStore.save(next.key(), next.mapped());  // when it cannot be written, the window keeps it
    hold.lock();
    FWriting = false;
    FChanged.notify_all();
  }
}

}  // namespace rack
