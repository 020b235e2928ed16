/*
 * Gives answering modems stable COM numbers and keeps them in a tab-separated map file. modemsOf
 * reduces scan results to one modem per USB slot. planMap assigns numbers keyed by slot or by
 * ICCID, reusing old entries and handing out the lowest free number to new modems. planObservedMap
 * instead records the numbers the ports already carry. Both plans return the sorted entries and a
 * list of changes, which changeLine and changeJson render. mapFileText and parseMapFile write and
 * read the file.
 */
#include "tools/check/report/PortMap.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"
#include "platform/PortNames.h"

namespace check {

namespace {

// "pci-0000:00:14.0-usb-0:1.2:1.0" without its ":1.0": the USB device.
// Windows' location path is the device's already and has no colon; where
// neither is known, the USB device's name stands for its slot.
std::string slotOf(const ScanResult& result) {
  // Without USB data the device name is the slot.
  if (!result.usb) return result.device;
  const std::string& id = result.usb->idPath;
  if (id.empty()) return result.usb->device.empty() ? result.device : result.usb->device;
  // Cuts at the last colon: "pci-0000:00:14.0-usb-0:1.2:1.0" becomes "pci-0000:00:14.0-usb-0:1.2".
  const size_t colon = id.rfind(':');
  return colon == std::string::npos ? id : id.substr(0, colon);
}

const std::string& keyOf(const MappedModem& modem, MapBy by) { return by == MapBy::Slot ? modem.slot : modem.iccid; }

// Empty fields are written as "-" so the tab split always finds five fields. undash reverses this,
// so a field that really was "-" reads back as empty.
std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }
std::string undash(const std::string& text) { return text == "-" ? std::string() : text; }

// The lowest number from 1 upward that is not in use: {1,2,4} gives 3.
int firstFree(const std::set<int>& used) {
  int com = 1;
  while (used.count(com) != 0) ++com;
  return com;
}

const char* kindName(MapChange::Kind kind) {
  switch (kind) {
    case MapChange::New:
      return "new";
    case MapChange::Gone:
      return "gone";
    case MapChange::Moved:
      return "moved";
    case MapChange::Renumbered:
      return "renumbered";
    case MapChange::Unmapped:
      break;
  }
  return "unmapped";
}

}  // namespace

// Only results whose state is Answers count. For each slot, the result with the lowest USB
// interface number is kept. Slots are listed in the order they were first seen.
std::vector<MappedModem> modemsOf(const std::vector<ScanResult>& results,
                                  std::string (*stableName)(const ScanResult&)) {
  std::map<std::string, const ScanResult*> atPort;  // slot: its lowest answering interface
  std::vector<std::string> order;
  for (const ScanResult& result : results) {
    if (result.state != ScanState::Answers) continue;
    const std::string slot = slotOf(result);
    const auto found = atPort.find(slot);
    if (found == atPort.end()) order.push_back(slot);
    if (found == atPort.end() || (result.usb && result.usb->interface < found->second->usb->interface))
      atPort[slot] = &result;
  }
  std::vector<MappedModem> modems;
  for (const std::string& slot : order) {
    const ScanResult& result = *atPort[slot];
    // An ICCID that did not parse becomes empty; mapping by SIM then reports the modem as
    // Unmapped.
    modems.push_back({slot, result.iccid.parsed() ? result.iccid.value : std::string(), stableName(result)});
  }
  return modems;
}

// Numbers in taken and every old entry's number, gone ones included, are reserved, so a new modem
// never takes a number kept for an absent one.
MapPlan planMap(const std::vector<MapEntry>& old, const std::vector<MappedModem>& now, MapBy by,
                const std::set<int>& taken) {
  MapPlan plan;
  plan.entries = old;
  std::set<int> used = taken;
  for (MapEntry& entry : plan.entries) used.insert(entry.com);
  std::set<int> seen;
  for (const MappedModem& modem : now) {
    // A modem with no key cannot be matched or numbered; it is reported with COM 0.
    if (keyOf(modem, by).empty()) {
      plan.changes.push_back({MapChange::Unmapped, 0, 0, modem, {}});
      continue;
    }
    // The search covers entries added earlier in this same pass, so two modems with the same key
    // share one entry.
    auto entry = std::find_if(plan.entries.begin(), plan.entries.end(),
                              [&](const MapEntry& e) { return keyOf(e.modem, by) == keyOf(modem, by); });
    // Where this SIM was before, for the move report.
    const auto before = std::find_if(old.begin(), old.end(), [&](const MapEntry& e) {
      return !modem.iccid.empty() && e.modem.iccid == modem.iccid;
    });
    if (entry == plan.entries.end()) {
      const int com = firstFree(used);
      used.insert(com);
      plan.entries.push_back({com, modem, true});
      // Re-points entry at the new element, because push_back may have invalidated the old
      // iterator.
      entry = plan.entries.end() - 1;
      plan.changes.push_back({MapChange::New, com, 0, modem, {}});
    } else if (!entry->present) {
      plan.changes.push_back({MapChange::New, entry->com, 0, modem, {}});
    }
    // Mapping by slot: the SIM now sits under a different number, reported with the number it
    // left.
    if (before != old.end() && by == MapBy::Slot && before->com != entry->com)
      plan.changes.push_back({MapChange::Moved, entry->com, before->com, modem, {}});
    // Mapping by SIM: the number stays the same but the slot changed, so the change carries the
    // old slot.
    if (before != old.end() && by == MapBy::Sim && before->modem.slot != modem.slot)
      plan.changes.push_back({MapChange::Moved, entry->com, entry->com, modem, before->modem.slot});
    entry->modem = modem;
    entry->present = true;
    seen.insert(entry->com);
  }
  // Present entries not seen in this scan become gone. Entries already gone are not reported
  // again.
  for (MapEntry& entry : plan.entries) {
    if (seen.count(entry.com) != 0 || !entry.present) continue;
    entry.present = false;
    plan.changes.push_back({MapChange::Gone, entry.com, 0, entry.modem, {}});
  }
  std::sort(plan.entries.begin(), plan.entries.end(),
            [](const MapEntry& a, const MapEntry& b) { return a.com < b.com; });
  return plan;
}

// Takes each modem's number from its target name. A modem whose target has no COM number is left
// out entirely, with no change.
MapPlan planObservedMap(const std::vector<MapEntry>& old, const std::vector<MappedModem>& now, MapBy by) {
  MapPlan plan;
  std::vector<bool> found(old.size(), false);
  for (const MappedModem& modem : now) {
    const std::optional<int> com = platform::comPortNumber(modem.target);
    if (!com) continue;
    if (keyOf(modem, by).empty()) {
      plan.changes.push_back({MapChange::Unmapped, 0, 0, modem, {}});
      continue;
    }
    const auto before =
        std::find_if(old.begin(), old.end(), [&](const MapEntry& e) { return keyOf(e.modem, by) == keyOf(modem, by); });
    // Unknown keys, or keys whose old entry was gone, are reported as New under the number the
    // port now has.
    if (before == old.end() || !before->present) plan.changes.push_back({MapChange::New, *com, 0, modem, {}});
    if (before != old.end()) {
      found[before - old.begin()] = true;
      // A different number means the SIM moved under mapping by SIM, and the slot was renumbered
      // under mapping by slot.
      const MapChange::Kind kind = by == MapBy::Sim ? MapChange::Moved : MapChange::Renumbered;
      if (before->com != *com) plan.changes.push_back({kind, *com, before->com, modem, {}});
    }
    plan.entries.push_back({*com, modem, true});
  }
  for (size_t i = 0; i < old.size(); ++i) {
    if (found[i]) continue;
    // The last field, false, marks the gone number as not kept.
    if (old[i].present) plan.changes.push_back({MapChange::Gone, old[i].com, 0, old[i].modem, {}, false});
    // An old entry survives as gone only if no present modem now holds its number.
    const bool numberTaken =
        std::any_of(plan.entries.begin(), plan.entries.end(), [&](const MapEntry& e) { return e.com == old[i].com; });
    if (!numberTaken) plan.entries.push_back({old[i].com, old[i].modem, false});
  }
  std::sort(plan.entries.begin(), plan.entries.end(),
            [](const MapEntry& a, const MapEntry& b) { return a.com < b.com; });
  return plan;
}

// The header line has no tabs, so parseMapFile skips it when reading the file back.
std::string mapFileText(const std::vector<MapEntry>& entries, MapBy by) {
  std::string text = std::string("# kalvoran-check --scan --map, by ") + (by == MapBy::Slot ? "slot" : "sim") +
                     ": COM number, slot, ICCID, link target, present or gone\n";
  for (const MapEntry& entry : entries)
    text += "COM" + std::to_string(entry.com) + "\t" + orDash(entry.modem.slot) + "\t" + orDash(entry.modem.iccid) +
            "\t" + orDash(entry.modem.target) + "\t" + (entry.present ? "present" : "gone") + "\n";
  return text;
}

std::vector<MapEntry> parseMapFile(const std::string& text) {
  std::vector<MapEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '\t');) fields.push_back(part);
    // Lines without exactly five tab-separated fields are ignored, the header included.
    if (fields.size() != 5) continue;
    const auto com = platform::comPortNumber(fields[0]);
    if (!com || (fields[4] != "present" && fields[4] != "gone")) continue;
    // For a duplicate COM number, the first line wins.
    if (std::any_of(entries.begin(), entries.end(), [&](const MapEntry& e) { return e.com == *com; })) continue;
    entries.push_back({*com, {undash(fields[1]), undash(fields[2]), undash(fields[3])}, fields[4] == "present"});
  }
  return entries;
}

std::string changeLine(const MapChange& change) {
  const std::string com = "COM" + std::to_string(change.com);
  const std::string sim = change.modem.iccid.empty() ? "no ICCID" : "SIM " + change.modem.iccid;
  switch (change.kind) {
    case MapChange::New:
      return "map: " + com + " new: " + displayText(change.modem.target) + " (slot " + displayText(change.modem.slot) +
             ", " + sim + ")";
    case MapChange::Gone:
      return "map: " + com + " gone: " + displayText(change.modem.target) + " (slot " + displayText(change.modem.slot) +
             ", " + sim + ")" + (change.numberKept ? "; the number stays kept for it" : "");
    case MapChange::Moved:
      // An empty fromSlot marks a number move; otherwise the slot changed and the number stayed.
      if (change.fromSlot.empty())
        return "map: " + sim + " moved from COM" + std::to_string(change.fromCom) + " to " + com;
      return "map: " + sim + " moved from slot " + displayText(change.fromSlot) + " to slot " +
             displayText(change.modem.slot) + "; it stays " + com;
    case MapChange::Renumbered:
      return "map: slot " + displayText(change.modem.slot) + " is now " + com + ", was COM" +
             std::to_string(change.fromCom) + " (" + sim + ")";
    case MapChange::Unmapped:
      break;
  }
  // Unmapped is the only kind left after the switch.
  return "map: " + displayText(change.modem.target) + " not mapped: it gave no ICCID";
}

std::string changeJson(const MapChange& change) {
  const bool numberChanged = change.kind == MapChange::Renumbered || change.kind == MapChange::Moved;
  // COM 0 (Unmapped) is written as null. fromCom appears only for number changes, and fromSlot
  // only for moves between slots.
  return JsonObject()
      .add("change", jsonString(kindName(change.kind)))
      .add("com", change.com ? std::to_string(change.com) : "null")
      .add("slot", jsonString(change.modem.slot))
      .add("iccid", jsonString(change.modem.iccid))
      .add("target", jsonString(change.modem.target))
      .addIf(numberChanged && change.fromSlot.empty(), "fromCom", std::to_string(change.fromCom))
      .addIf(change.kind == MapChange::Moved && !change.fromSlot.empty(), "fromSlot", jsonString(change.fromSlot))
      .text();
}

}  // namespace check
