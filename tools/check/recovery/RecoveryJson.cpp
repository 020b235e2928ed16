/*
 * Renders a RecoveryReport as one JSON object through JsonObject and the jsonString helpers. Steps
 * become an array of objects, and absent optional fields are written as the literal null rather
 * than left out; dryRun and note are the exceptions, appearing only when set.
 */
#include "tools/check/recovery/RecoveryJson.h"

#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"

namespace check::recovery {

std::string recoveryJson(const RecoveryReport& r) {
  std::string steps;
  for (const StepOutcome& s : r.steps)
    steps += (steps.empty() ? "" : ",") + JsonObject()
                                              .add("step", jsonString(stepName(s.step)))
                                              .add("result", jsonString(s.result))
                                              .add("ms", std::to_string(s.ms))
                                              .text();
  // A held report gets a nested object; otherwise "held" is null.
  const std::string held = r.held ? JsonObject()
                                        .add("reason", jsonString(heldName(*r.held)))
                                        .add("until", r.heldUntil > 0 ? std::to_string(r.heldUntil) : "null")
                                        .text()
                                  : "null";
  return JsonObject()
      .add("class", r.faultClass ? jsonString(className(*r.faultClass)) : "null")
      .add("steps", "[" + steps + "]")
      .add("fixedBy", r.fixedBy ? jsonString(stepName(*r.fixedBy)) : "null")
      .add("movedFrom", jsonStringOrNull(r.movedFrom))
      .add("movedTo", jsonStringOrNull(r.movedTo))
      .add("held", held)
      .addIf(r.dryRun, "dryRun", "true")
      .addIf(!r.note.empty(), "note", jsonString(r.note))
      .text();
}

}  // namespace check::recovery
