#include "platform/UiQueue.h"

#include <QMetaObject>
#include <QThread>

namespace platform {

void handOver(QObject* owner, std::function<void()> change) {
  if (QThread::currentThread() == owner->thread()) {
    change();
    return;
  }
  // Queued calls to one receiver are delivered in the order they were posted.
  QMetaObject::invokeMethod(owner, std::move(change), Qt::QueuedConnection);
}

}  // namespace platform
