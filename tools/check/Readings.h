#pragma once
// How a reader says what a reply meant: parsed, kept as its text, or
// answered busy. Shared by every --health reader.
#include <string>

#include "tools/check/AtReply.h"
#include "tools/check/HealthReplies.h"

namespace check::readings {

template <typename T>
Reading<T> parsedAs(T value) {
  Reading<T> reading;
  reading.state = ReadingState::Parsed;
  reading.value = std::move(value);
  return reading;
}

template <typename T>
Reading<T> keptAsText(const std::string& reply) {
  Reading<T> reading;
  reading.state = ReadingState::Unparsed;
  reading.text = at::kept(reply);
  return reading;
}

template <typename T>
Reading<T> answeredBusy(const at::Reply& read) {
  Reading<T> reading;
  reading.state = ReadingState::Busy;
  reading.text = at::kept(read.final->code);
  return reading;
}

inline bool endsInOk(const at::Reply& read) { return read.final && read.final->kind == at::Final::Ok; }
inline bool busy(const at::Reply& read) { return read.final && at::isBusy(*read.final); }

}  // namespace check::readings
