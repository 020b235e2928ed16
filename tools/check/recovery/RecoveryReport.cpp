/*
 * Writes a RecoveryReport as one human-readable line. It gives the class, a dry-run mark, each
 * step with its optional detail and result separated by semicolons, then the hold with its end,
 * then the note.
 */
#include "tools/check/recovery/RecoveryReport.h"

namespace check::recovery {

std::string recoveryLine(const std::string& portName, const RecoveryReport& r) {
  std::string line = portName + " recovery: " + (r.faultClass ? className(*r.faultClass) : "no known class");
  if (r.dryRun) line += " (dry run)";
  for (const StepOutcome& s : r.steps) {
    line += "; " + stepName(s.step);
    if (!s.detail.empty()) line += " (" + s.detail + ")";
    line += ": " + s.result;
  }
  if (r.held) {
    line += "; held: " + heldName(*r.held);
    // A heldUntil of 0 means no known end, so no "until" is added.
    if (r.heldUntil > 0) line += " until " + std::to_string(r.heldUntil);
  }
  if (!r.note.empty()) line += "; " + r.note;
  return line;
}

}  // namespace check::recovery
