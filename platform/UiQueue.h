#pragma once
// Hand-over of control changes to the window's thread. A change made on
// another thread is queued to the thread that owns `owner`, in the order it
// was made, and never waited for; one made on that thread runs at once.
// Changes still queued when `owner` is destroyed are dropped, so nothing
// touches a freed window.
#include <QObject>
#include <functional>

namespace platform {

void handOver(QObject* owner, std::function<void()> change);

}  // namespace platform
