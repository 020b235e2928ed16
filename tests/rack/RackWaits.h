#pragma once
// What the rack window suites wait for: every port of the runner done, and
// a tile's accessible name.
#include <QtTest>

#include "tools/rack/RackGrid.h"
#include "tools/rack/RackRunner.h"
#include "tools/rack/RackTile.h"
#include "tools/rack/RackWindow.h"

namespace racktest {

// Serves events until no port is in line or being checked.
inline bool allDone(const rack::RackRunner& runner, int timeoutMs) {
  return QTest::qWaitFor(
      [&runner] {
        for (size_t i = 0; i < runner.ports(); ++i)
          if (runner.busy(i)) return false;
        return true;
      },
      timeoutMs);
}

inline QString tileName(const rack::RackWindow& window, size_t i) { return window.grid()->tile(i)->accessibleName(); }

}  // namespace racktest
