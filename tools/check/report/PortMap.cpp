#include "tools/check/report/PortMap.h"

#include <algorithm>
#include <map>

#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"
#include "platform/PortNames.h"

namespace check {

std::string slotOf(const ScanResult& result) {
  if (!result.usb) return result.device;
  const std::string& id = result.usb->idPath;
  if (id.empty()) return result.usb->device.empty() ? result.device : result.usb->device;
  const size_t colon = id.rfind(':');
  return colon == std::string::npos ? id : id.substr(0, colon);
}

std::set<int> entriesOutside(const std::vector<MapEntry>& old, const std::set<std::string>& scanned,
                             std::string (*resolve)(const std::string&)) {
  std::set<int> outside;
  for (const MapEntry& entry : old) {
    const std::string real = resolve(entry.modem.target);
    const bool inside = scanned.count(entry.modem.target) != 0 || scanned.count(entry.modem.slot) != 0 ||
                        (!real.empty() && scanned.count(real) != 0);
    if (!inside) outside.insert(entry.com);
  }
  return outside;
}

namespace {

const std::string& keyOf(const MappedModem& modem, MapBy by) { return by == MapBy::Slot ? modem.slot : modem.iccid; }

bool hasControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// This scan's modems' link targets, by key.
std::multimap<std::string, std::string> targetsByKey(const std::vector<MappedModem>& now, MapBy by) {
  std::multimap<std::string, std::string> targets;
  for (const MappedModem& modem : now)
    if (!keyOf(modem, by).empty()) targets.emplace(keyOf(modem, by), modem.target);
  return targets;
}

// Why a modem of this scan takes no number; empty when it may.
std::string whyNotMapped(const MappedModem& modem, MapBy by, const std::multimap<std::string, std::string>& targets) {
  if (hasControlByte(modem.target) || hasControlByte(modem.slot))
    return "its name holds a tab, a newline or another control character";
  const std::string& key = keyOf(modem, by);
  if (key.empty()) return "it gave no ICCID";
  const auto [first, last] = targets.equal_range(key);
  for (auto other = first; other != last; ++other) {
    if (other->second == modem.target) continue;
    if (by == MapBy::Sim) return "SIM " + key + " is also in " + other->second + "; neither is mapped by SIM";
    return "slot " + key + " is also " + other->second + "'s; neither is mapped by slot";
  }
  return "";
}

MapChange unmapped(const MappedModem& modem, const std::string& why) {
  MapChange change{MapChange::Unmapped, 0, 0, modem, {}};
  change.why = why;
  return change;
}

bool byCom(const MapEntry& a, const MapEntry& b) { return a.com < b.com; }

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
    modems.push_back({slot, result.iccid.parsed() ? result.iccid.value : std::string(), stableName(result)});
  }
  return modems;
}

MapPlan planMap(const std::vector<MapEntry>& old, const std::vector<MappedModem>& now, MapBy by,
                const std::set<int>& taken, const std::set<int>& unscanned) {
  MapPlan plan;
  plan.entries = old;
  std::set<int> used = taken;
  std::map<std::string, size_t> atKey;     // key: its entry
  std::map<std::string, size_t> simWasAt;  // ICCID: its old entry, for the move report
  for (size_t i = 0; i < old.size(); ++i) {
    used.insert(old[i].com);
    if (!keyOf(old[i].modem, by).empty()) atKey.emplace(keyOf(old[i].modem, by), i);
    if (!old[i].modem.iccid.empty()) simWasAt.emplace(old[i].modem.iccid, i);
  }
  const std::multimap<std::string, std::string> targets = targetsByKey(now, by);
  std::set<int> seen = unscanned;  // entries that do not go
  int next = 1;
  for (const MappedModem& modem : now) {
    const auto found = atKey.find(keyOf(modem, by));
    const std::string why = whyNotMapped(modem, by, targets);
    if (!why.empty()) {
      plan.changes.push_back(unmapped(modem, why));
      if (found != atKey.end()) seen.insert(plan.entries[found->second].com);  // it stays as it was
      continue;
    }
    size_t index = found == atKey.end() ? plan.entries.size() : found->second;
    if (found == atKey.end()) {
      while (used.count(next) != 0) ++next;
      used.insert(next);
      plan.entries.push_back({next, modem, true});
      atKey.emplace(keyOf(modem, by), index);
      plan.changes.push_back({MapChange::New, next, 0, modem, {}});
    } else if (!plan.entries[index].present) {
      plan.changes.push_back({MapChange::New, plan.entries[index].com, 0, modem, {}});
    }
    MapEntry& entry = plan.entries[index];
    const auto before = modem.iccid.empty() ? simWasAt.end() : simWasAt.find(modem.iccid);
    if (before != simWasAt.end()) {
      const MapEntry& was = old[before->second];
      if (by == MapBy::Slot && was.com != entry.com)
        plan.changes.push_back({MapChange::Moved, entry.com, was.com, modem, {}});
      if (by == MapBy::Sim && was.modem.slot != modem.slot)
        plan.changes.push_back({MapChange::Moved, entry.com, entry.com, modem, was.modem.slot});
    }
    entry.modem = modem;
    entry.present = true;
    seen.insert(entry.com);
  }
  for (MapEntry& entry : plan.entries) {
    if (seen.count(entry.com) != 0 || !entry.present) continue;
    entry.present = false;
    plan.changes.push_back({MapChange::Gone, entry.com, 0, entry.modem, {}});
  }
  std::sort(plan.entries.begin(), plan.entries.end(), byCom);
  return plan;
}

MapPlan planObservedMap(const std::vector<MapEntry>& old, const std::vector<MappedModem>& now, MapBy by,
                        const std::set<int>& unscanned) {
  MapPlan plan;
  std::map<std::string, size_t> atKey;  // key: its old entry
  std::vector<bool> found(old.size(), false), kept(old.size(), false);
  for (size_t i = 0; i < old.size(); ++i) {
    if (!keyOf(old[i].modem, by).empty()) atKey.emplace(keyOf(old[i].modem, by), i);
    kept[i] = unscanned.count(old[i].com) != 0;
  }
  const std::multimap<std::string, std::string> targets = targetsByKey(now, by);
  std::set<int> numbers;
  for (const MappedModem& modem : now) {
    const std::optional<int> com = platform::comPortNumber(modem.target);
    if (!com) continue;
    const auto before = atKey.find(keyOf(modem, by));
    const std::string why = whyNotMapped(modem, by, targets);
    if (!why.empty()) {
      plan.changes.push_back(unmapped(modem, why));
      if (before != atKey.end()) kept[before->second] = true;
      continue;
    }
    if (before == atKey.end() || !old[before->second].present)
      plan.changes.push_back({MapChange::New, *com, 0, modem, {}});
    if (before != atKey.end()) {
      found[before->second] = true;
      const MapChange::Kind kind = by == MapBy::Sim ? MapChange::Moved : MapChange::Renumbered;
      if (old[before->second].com != *com) plan.changes.push_back({kind, *com, old[before->second].com, modem, {}});
    }
    plan.entries.push_back({*com, modem, true});
    numbers.insert(*com);
  }
  for (size_t i = 0; i < old.size(); ++i) {
    if (found[i]) continue;
    if (old[i].present && !kept[i]) plan.changes.push_back({MapChange::Gone, old[i].com, 0, old[i].modem, {}, false});
    if (numbers.insert(old[i].com).second)
      plan.entries.push_back({old[i].com, old[i].modem, old[i].present && kept[i]});
  }
  std::sort(plan.entries.begin(), plan.entries.end(), byCom);
  return plan;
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
  return "map: " + displayText(change.modem.target) +
         " not mapped: " + displayText(change.why.empty() ? "it gave no ICCID" : change.why);
}

std::string changeJson(const MapChange& change) {
  const bool numberChanged = change.kind == MapChange::Renumbered || change.kind == MapChange::Moved;
  return JsonObject()
      .add("change", jsonString(kindName(change.kind)))
      .add("com", change.com ? std::to_string(change.com) : "null")
      .add("slot", jsonString(change.modem.slot))
      .add("iccid", jsonString(change.modem.iccid))
      .add("target", jsonString(change.modem.target))
      .addIf(numberChanged && change.fromSlot.empty(), "fromCom", std::to_string(change.fromCom))
      .addIf(change.kind == MapChange::Moved && !change.fromSlot.empty(), "fromSlot", jsonString(change.fromSlot))
      .addIf(change.kind == MapChange::Unmapped && !change.why.empty(), "reason", jsonString(change.why))
      .text();
}

}  // namespace check
