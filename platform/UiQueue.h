#pragma once
// Hand-over of control changes to the window's thread. A change made on
// another thread is queued to the thread that owns the queue, in the order
// it was made, and never waited for; one made on that thread runs at once.
// Changes still queued when the queue (a child of the window) is destroyed
// are dropped, so nothing touches a freed window.
//
// A change that replaces a whole text (a field's, a panel's) can be handed
// over under a key: then at most one change per key waits, the latest, in
// the place of the first one that was waiting. However fast another thread
// makes such changes, the window's thread has a bounded amount of them to
// run, and a change handed over before another one (a verdict before START
// TEST is enabled again) still runs before it.
#include <QObject>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

class UiQueue : public QObject {
 public:
  explicit UiQueue(QObject* parent);
  void handOver(std::function<void()> change);
  // Replaces the change waiting under `key`, if any; else queues it.
  void handOverLatest(const void* key, std::function<void()> change);

 protected:
  bool event(QEvent* event) override;

 private:
  void runLatest(const void* key);

  std::mutex FLatestLock;
  std::map<const void*, std::function<void()>> FLatest;  // the changes waiting under a key
};

// Runs `work` on `receiver`'s thread through a posted event and returns at
// once; the event is ours, so its contents are read only after the order
// mark (see ThreadSanitizer.h).
void postCall(QObject* receiver, std::function<void()> work);
// The handler side: true when `event` was such a call, which then ran.
bool runPostedCall(QEvent* event);

}  // namespace platform
