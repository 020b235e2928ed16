/*
 * Answers the inbound commands that the modem serves itself, and keeps the network's
 * receiving-store and AT+CNMI state. startInbound copies the knobs into InboundState and applies
 * the firmware's AT+CNMI; resetInbound reapplies that setting after ATZ. answerInbound builds each
 * reply from that state, and its first AT+CPMS? also queues the network's one planned arrival.
 */
#include "tools/modemsim/Inbound.h"

#include "datamodule/pdu/Deliver.h"
#include "datamodule/pdu/Gsm7.h"
#include "tools/modemsim/Network.h"

namespace modemsim {

namespace {

const std::string kOk = "\r\nOK\r\n";

std::string framed(const std::string& line) { return "\r\n" + line + "\r\n"; }

// "ME" takes the ME fill, and any other memory name takes the SM fill.
StoreFill fillOf(const InboundKnobs& knobs, const std::string& memory) { return memory == "ME" ? knobs.me : knobs.sm; }

// "SM",3,20: the receiving memory counts what arrived in it too.
std::string memoryFields(const InboundKnobs& knobs, const NetworkState& network, const std::string& memory) {
  StoreFill fill = fillOf(knobs, memory);
  // With SM at 3 of 20 and two stored arrivals, the receive memory shows "SM",5,20.
  if (memory == network.inbound.receiveMemory) fill.used += static_cast<int>(network.store.size());
  return "\"" + memory + "\"," + std::to_string(fill.used) + "," + std::to_string(fill.size);
}

std::string cnmiLine(const NetworkState& network) {
  const InboundState& in = network.inbound;
  // mt and ds belong to the network, which acts on them; mode, bm and bfr are only reported.
  return "+CNMI: " + std::to_string(in.mode) + "," + std::to_string(network.mt) + "," + std::to_string(in.bm) + "," +
         std::to_string(network.ds) + "," + std::to_string(in.bfr);
}

void planArrival(const InboundKnobs& knobs, NetworkState& network, long long clock) {
  // The arrival is planned once at most, and only when arrivalMs is zero or more.
  if (knobs.arrivalMs < 0 || network.inbound.arrivalPlanned) return;
  network.inbound.arrivalPlanned = true;
  pdu::DeliverFields f;
  f.originator = kArrivalSender;
  f.serviceCentreTime = networkTimeStamp(clock);
  NetworkEvent arrival;
  arrival.kind = NetworkEvent::Deliver;
  arrival.delayMs = knobs.arrivalMs;
  arrival.pdu = pdu::ComposeDeliverPdu(f, std::string(), pdu::TextToGsm7("A message from the network"));
  network.planned.push_back(arrival);
}

void applyFirmwareCnmi(NetworkState& network) {
  // The fields are zeroed first, so with no firmware setting all five read 0.
  network.mt = network.ds = 0;
  network.inbound.mode = network.inbound.bm = network.inbound.bfr = 0;
  if (!network.inbound.firmwareCnmi.empty()) applyCnmi(network, "AT+CNMI=" + network.inbound.firmwareCnmi);
}

}  // namespace

void startInbound(const InboundKnobs& knobs, NetworkState& network) {
  if (!knobs.enabled) return;
  InboundState& in = network.inbound;
  in.receiveMemory = knobs.receiveMemory;
  const StoreFill fill = fillOf(knobs, knobs.receiveMemory);
  // indexZero numbers the places from 0, otherwise from 1.
  in.firstIndex = knobs.indexZero ? 0 : 1;
  in.size = fill.size;
  in.taken = fill.used;
  // Only AT+CSMS service 1 makes a routed +CMT wait for AT+CNMA.
  in.needsAck = knobs.csmsService == 1;
  in.ackWaitMs = knobs.ackWaitMs;
  in.resends = knobs.resends;
  in.firmwareCnmi = knobs.cnmi;
  in.cnmiLocked = knobs.cnmiLocked;
  applyFirmwareCnmi(network);
}

void resetInbound(NetworkState& network) { applyFirmwareCnmi(network); }

bool isInboundCommand(const std::string& canon) {
  return canon == "AT+CNMI?" || canon == "AT+CPMS?" || canon == "AT+CSMS?" || canon == "AT+CMGF?" ||
         canon == "AT+CNMA" || canon == "AT+CNMA=0";
}

StoreReply answerInbound(const InboundKnobs& knobs, NetworkState& network, const std::string& canon, long long clock,
                         bool textMode) {
  if (canon == "AT+CMGF?") return StoreReply{framed(std::string("+CMGF: ") + (textMode ? "1" : "0")) + kOk};
  if (canon == "AT+CNMI?") return StoreReply{framed(cnmiLine(network)) + kOk};
  if (canon == "AT+CSMS?")
    return StoreReply{framed("+CSMS: " + std::to_string(network.inbound.needsAck ? 1 : 0) + ",1,1,1") + kOk};
  if (canon == "AT+CPMS?") {
    // The arrival is only queued here with its delay, so this reply's counts do not include it
    // yet.
    planArrival(knobs, network, clock);
    const std::string read = memoryFields(knobs, network, knobs.readMemory);
    return StoreReply{
        framed("+CPMS: " + read + "," + read + "," + memoryFields(knobs, network, network.inbound.receiveMemory)) +
        kOk};
  }
  // AT+CNMA: the acknowledgement of the +CMT that waits for one.
  if (network.inbound.awaitedAck == 0) return StoreReply{std::string(), kCmsNoAckExpected};
  network.inbound.awaitedAck = 0;
  return StoreReply{kOk};
}

}  // namespace modemsim
