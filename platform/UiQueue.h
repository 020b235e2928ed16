#pragma once
// Hand-over of control changes to the window's thread. A change made on
// another thread is queued to the thread that owns the queue, in the order
// it was made, and never waited for; one made on that thread runs at once.
// Changes still queued when the queue (a child of the window) is destroyed
// are dropped, so nothing touches a freed window.
#include <QObject>
#include <functional>

namespace platform {

class UiQueue : public QObject {
 public:
  explicit UiQueue(QObject* parent);
  void handOver(std::function<void()> change);

 protected:
  bool event(QEvent* event) override;
};

// Runs `work` on `receiver`'s thread through a posted event and returns at
// once; the event is ours, so its contents are read only after the order
// mark (see ThreadSanitizer.h).
void postCall(QObject* receiver, std::function<void()> work);
// The handler side: true when `event` was such a call, which then ran.
bool runPostedCall(QEvent* event);

}  // namespace platform
