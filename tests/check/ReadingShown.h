#pragma once
// A health reading as one comparable text for the reader tables: its
// state, or its value as `show` writes it.
#include <QString>

#include "tools/check/replies/HealthReplies.h"

template <typename T, typename Show>
QString describe(const check::Reading<T>& reading, Show show) {
  switch (reading.state) {
    case check::ReadingState::Unanswered:
      return "unanswered";
    case check::ReadingState::Unparsed:
      return "unparsed";
    case check::ReadingState::Busy:
      return "busy/" + QString::fromStdString(reading.text);
    case check::ReadingState::Parsed:
      break;
  }
  return show(reading.value);
}
