#pragma once
// Whether the model box names the wrong model: the modem refused the chosen
// model's set-up commands and its identity names a maker whose devices take
// another model's set-up. Each refused command costs the window's own wait
// for it, on every check, so the report says which modem= item fits. Pure.
#include <string>
#include <vector>

#include "modem/Outcome.h"

namespace check {

// The window's model whose set-up a maker's devices take, by the maker's
// name as AT+CGMI gives it ("huawei", "SIEMENS", "Nokia"); empty when the
// maker is not one the recorded devices know.
std::string modelForMaker(const std::string& manufacturer);

// A set-up reply that refuses its command: "COMMAND NOT SUPPORT" or ERROR.
bool refusesSetup(const std::string& reply);

// "the modem says HUAWEI; modem=NOKCDMA_6235 sends the set-up commands it
// takes", when a set-up command was refused, the maker is known and its
// model is not the chosen one; else empty.
std::string modelHint(const std::string& manufacturer, const std::string& chosenModel,
                      const std::vector<modem::TSetupReply>& setupReplies);

}  // namespace check
