#pragma once
// How a reader says what a reply meant: parsed, kept as its text, or
// answered busy. Shared by every --health reader.
#include <string>

#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/HealthReplies.h"

namespace check::readings {

// A reading in `state`: the value when Parsed; else `text`, the reply
// (Unparsed) or the error's code (Busy), as at::kept keeps it.
template <typename T>
Reading<T> readingOf(ReadingState state, const std::string& text, T value = T{}) {
  Reading<T> reading;
  reading.state = state;
  reading.value = std::move(value);
  reading.text = at::kept(text);
  return reading;
}

inline bool endsInOk(const at::Reply& read) { return read.final && read.final->kind == at::Final::Ok; }
inline bool busy(const at::Reply& read) { return read.final && at::isBusy(*read.final); }

}  // namespace check::readings
