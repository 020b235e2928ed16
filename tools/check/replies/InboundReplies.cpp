/*
 * Reads the replies to the four inbound-message queries into Readings and judges from them whether
 * received messages will be seen. Each parser starts from an Unanswered Reading and lets answerOf
 * mark it Busy or Unparsed. It replaces that with a Parsed Reading only when the fields of the OK
 * answer read, and parseInbound gathers the four. inboundVerdict checks routing first, then the
 * acknowledgement mode and the store, giving the first reason found, or a not-known verdict when a
 * needed reading is missing.
 */
#include "tools/check/replies/InboundReplies.h"

#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/Readings.h"

namespace check {

// Each parser reads its reply as the answer to its own entry here, by index.
const char* const kInboundCommands[4] = {"AT+CNMI?", "AT+CPMS?", "AT+CSMS?", "AT+CMGF?"};

namespace {

using readings::busy;
using readings::endsInOk;
using readings::readingOf;

// The text after the head of the command's OK answer; nothing for any other
// reply.
template <typename T>
std::optional<std::string> answerOf(const Reply& reply, const char* command, Reading<T>& reading) {
  // The caller must have checked that the reply is present. The reading is set to Busy or Unparsed
  // before returning, so any later failure can return it as it is.
  const at::Reply read = at::readReply(*reply, command);
  if (busy(read)) {
    reading = readingOf<T>(ReadingState::Busy, read.final->code);
    return std::nullopt;
  }
  reading = readingOf<T>(ReadingState::Unparsed, *reply);
  // Only the text after the head of an OK answer is returned; an error or a missing final gives
  // nothing.
  return endsInOk(read) ? at::responseOf(read, command) : std::nullopt;
}

// Each field a number of at most `highest`.
std::optional<std::vector<int>> numbers(const std::string& rest, size_t fewest, size_t most, int highest) {
  const std::vector<at::Field> parts = at::fields(rest);
  if (parts.size() < fewest || parts.size() > most) return std::nullopt;
  std::vector<int> out;
  for (const at::Field& part : parts) {
    const auto n = at::number(part.text, highest);
    // A quoted field fails even when its text is a number.
    if (!n || part.quoted) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

std::optional<StoreMemory> memoryAt(const std::vector<at::Field>& parts, size_t at) {
  const auto used = at::number(parts[at + 1].text, 99999);
  const auto total = at::number(parts[at + 2].text, 99999);
  // The memory name must be non-empty and used may not exceed total; the name is kept upper-cased.
  if (parts[at].text.empty() || !used || !total || *used > *total) return std::nullopt;
  return StoreMemory{at::upper(parts[at].text), *used, *total};
}

std::string fraction(const StoreMemory& memory) {
  return std::to_string(memory.used) + "/" + std::to_string(memory.total);
}

// Mode 0 holds the announcements in the modem, but the message is stored
// all the same, for a gateway that reads the store; the window's own set-up
// leaves most models in mode 0.
bool announcesNothing(const MessageRouting& r) { return r.mt == 0; }
bool routes(const MessageRouting& r) { return r.mt == 2 || r.mt == 3; }
// mt 3 routes class 3 alone; every other class is stored and announced.
bool stores(const MessageRouting& r) { return r.mt == 1 || r.mt == 3; }

InboundVerdict notReady(std::string reason) { return InboundVerdict{false, std::move(reason)}; }

}  // namespace

Reading<MessageRouting> parseRouting(const Reply& reply) {
  Reading<MessageRouting> reading;
  if (!reply) return reading;
  const auto rest = answerOf(reply, kInboundCommands[0], reading);
  // Two to five unquoted numbers, each 0 to 3.
  const auto n = rest ? numbers(*rest, 2, 5, 3) : std::nullopt;
  if (!n) return reading;
  MessageRouting r;
  int* const fields[] = {&r.mode, &r.mt, &r.bm, &r.ds, &r.bfr};
  // The numbers fill mode, mt, bm, ds and bfr in order, and those not given keep MessageRouting's
  // defaults.
  for (size_t i = 0; i < n->size(); ++i) *fields[i] = (*n)[i];
  return readingOf(ReadingState::Parsed, "", r);
}

Reading<StorePlaces> parseStorePlaces(const Reply& reply) {
  Reading<StorePlaces> reading;
  if (!reply) return reading;
  const auto rest = answerOf(reply, kInboundCommands[1], reading);
  if (!rest) return reading;
  const std::vector<at::Field> parts = at::fields(*rest);
  // Only 3, 6 or 9 fields are read: one, two or three memories.
  if (parts.empty() || parts.size() % 3 != 0 || parts.size() > 9) return reading;
  const auto read = memoryAt(parts, 0);
  // Example: "SM",5,30,"SM",5,30,"ME",0,100 reads SM at 5/30 and receives into ME at 0/100; with
  // fewer than nine fields, the receiving memory is the reading one.
  const auto receive = parts.size() == 9 ? memoryAt(parts, 6) : read;
  // The middle memory is only checked to read and is never kept.
  if (!read || !receive || (parts.size() > 3 && !memoryAt(parts, 3))) return reading;
  return readingOf(ReadingState::Parsed, "", StorePlaces{*read, *receive});
}

Reading<MessageService> parseService(const Reply& reply) {
  Reading<MessageService> reading;
  if (!reply) return reading;
  const auto rest = answerOf(reply, kInboundCommands[2], reading);
  // Exactly four unquoted numbers up to 255, of which only the first, the service, is kept.
  const auto n = rest ? numbers(*rest, 4, 4, 255) : std::nullopt;
  return n ? readingOf(ReadingState::Parsed, "", MessageService{(*n)[0]}) : reading;
}

Reading<int> parseFormat(const Reply& reply) {
  Reading<int> reading;
  if (!reply) return reading;
  const auto rest = answerOf(reply, kInboundCommands[3], reading);
  // Exactly one number, 0 or 1.
  const auto n = rest ? numbers(*rest, 1, 1, 1) : std::nullopt;
  return n ? readingOf(ReadingState::Parsed, "", (*n)[0]) : reading;
}

Inbound parseInbound(const Reply& cnmi, const Reply& cpms, const Reply& csms, const Reply& cmgf) {
  return Inbound{parseRouting(cnmi), parseStorePlaces(cpms), parseService(csms), parseFormat(cmgf)};
}

const char* routeName(const Inbound& inbound) {
  if (!inbound.routing.parsed()) return "unknown";
  const MessageRouting& r = inbound.routing.value;
  // mt 0 gives none, 2 and 3 give routed, and 1 gives announced.
  return announcesNothing(r) ? "none" : routes(r) ? "routed" : "announced";
}

InboundVerdict inboundVerdict(const Inbound& inbound) {
  // Routing must be known before anything else, since every later check depends on mt.
  if (!inbound.routing.parsed()) return InboundVerdict{std::nullopt, "not known: AT+CNMI? did not read"};
  const MessageRouting& r = inbound.routing.value;
  if (announcesNothing(r)) return notReady("nothing announced nor routed (AT+CNMI mt 0): new messages pile up unseen");
  // The acknowledgement check applies only to routed messages and only when AT+CSMS? parsed; an
  // unread service passes it.
  if (routes(r) && inbound.service.parsed() && inbound.service.value.needsAck())
    return notReady(
        "routed to the terminal on a modem that needs AT+CNMA (AT+CSMS service 1): unacknowledged, the network "
        "sends each message again, then gives it up");
  // The remaining checks need the store, so an unread AT+CPMS? leaves the verdict unknown even
  // when routing is good.
  if (!inbound.store.parsed()) return InboundVerdict{std::nullopt, "not known: AT+CPMS? did not read"};
  const StorePlaces& store = inbound.store.value;
  if (store.full())
    return notReady("the receiving store " + store.receive.memory + " is full (" + fraction(store.receive) +
                    "): the network's new messages are refused");
  // A different receiving memory matters only when messages are stored (mt 1 or 3).
  if (stores(r) && store.receive.memory != store.read.memory)
    return notReady("announced in " + store.receive.memory + ", while a gateway reads " + store.read.memory +
                    ": it never sees them");
  // Nearly full is checked after full and after the memory mismatch, so it is reported only when
  // no earlier check failed.
  if (store.receive.nearlyFull())
    return notReady("the receiving store " + store.receive.memory + " is 90 % or more full (" +
                    fraction(store.receive) + ")");
  return InboundVerdict{true, ""};
}

}  // namespace check
