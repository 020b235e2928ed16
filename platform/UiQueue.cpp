#include "platform/UiQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <mutex>

#include "platform/ThreadSanitizer.h"

namespace platform {
namespace {

const QEvent::Type kPostedCall = static_cast<QEvent::Type>(QEvent::registerEventType());

// Orders a posted call after its poster for ThreadSanitizer, which cannot
// see the order Qt's event queue keeps.
char g_postedCallOrder;

class PostedCall : public QEvent {
 public:
  explicit PostedCall(std::function<void()> work) : QEvent(kPostedCall), FWork(std::move(work)) {}
  std::function<void()> FWork;
};

// Qt guards its list of posted events with a lock ThreadSanitizer cannot
// see; posting under a lock of ours shows it that two posters never touch
// that list at once. Nothing inside postEvent calls back into our code.
std::mutex g_postLock;

}  // namespace

void postCall(QObject* receiver, std::function<void()> work) {
  auto* call = new PostedCall(std::move(work));
  std::lock_guard<std::mutex> hold(g_postLock);
  happensBefore(&g_postedCallOrder);
  QCoreApplication::postEvent(receiver, call);
}

bool runPostedCall(QEvent* event) {
  happensAfter(&g_postedCallOrder);  // before the event's first field is read
  if (event->type() != kPostedCall) return false;
  static_cast<PostedCall*>(event)->FWork();
  return true;
}

UiQueue::UiQueue(QObject* parent) : QObject(parent) {}

void UiQueue::handOver(std::function<void()> change) {
  if (QThread::currentThread() == thread()) {
    change();
    return;
  }
  // Events posted to one receiver are delivered in the order they were posted.
  postCall(this, std::move(change));
}

void UiQueue::handOverLatest(const void* key, std::function<void()> change) {
  if (QThread::currentThread() == thread()) {
    {
      std::lock_guard<std::mutex> hold(FLatestLock);
      FLatest.erase(key);  // what waits is older than this change
    }
    change();
    return;
  }
  bool alreadyQueued = false;
  {
    std::lock_guard<std::mutex> hold(FLatestLock);
    auto waiting = FLatest.find(key);
    alreadyQueued = waiting != FLatest.end();
    if (alreadyQueued)
      waiting->second = std::move(change);
    else
      FLatest.emplace(key, std::move(change));
  }
  if (!alreadyQueued) postCall(this, [this, key] { runLatest(key); });
}

void UiQueue::runLatest(const void* key) {
  std::function<void()> change;
  {
    std::lock_guard<std::mutex> hold(FLatestLock);
    auto waiting = FLatest.find(key);
    if (waiting == FLatest.end()) return;  // a change on this thread took its place
    change = std::move(waiting->second);
    FLatest.erase(waiting);
  }
  change();
}

bool UiQueue::event(QEvent* event) { return runPostedCall(event) || QObject::event(event); }

}  // namespace platform
