/*
 * Plays the network's side of a simulated modem's SMS traffic. eventsForSubmission turns a
 * submitted PDU into timed events: a loop-back to the modem's own number, an outgoing copy for the
 * shared air, a status report, and a flood from a foreign number. When an event falls due,
 * deliverEvent turns it into the modem's unsolicited output, using the mt and ds values that
 * applyCnmi read from AT+CNMI. Messages that are stored rather than routed go into NetworkState's
 * store, kept sorted by index, which readMessage, listMessages and deleteMessages answer from.
 */
#include "tools/modemsim/Network.h"

#include "datamodule/pdu/Deliver.h"
#include "datamodule/pdu/EncodeError.h"
#include "datamodule/pdu/Gsm7.h"
#include "datamodule/pdu/StatusReport.h"
#include "datamodule/pdu/SubmitReader.h"
#include "tools/modemsim/Dialect.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace modemsim {

namespace {

constexpr int kCmsInvalidIndex = 321;
constexpr int kCmsInvalidParameter = 304;
// Time-zone offsets are counted in quarter hours, the unit the timestamp's zone field uses.
constexpr int kSecondsPerQuarter = 15 * 60;

std::string framed(const std::string& line) { return "\r\n" + line + "\r\n"; }

bool isNumber(const std::string& text) {
  // At most six digits are allowed, so the later atoi calls cannot overflow. An empty text is
  // refused.
  return !text.empty() && text.size() <= 6 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "+6281234567" -> "6281234567"
std::string digitsOf(const std::string& number) {
  return !number.empty() && number[0] == '+' ? number.substr(1) : number;
}

// The number as an address field writes it back: "+" for type 91.
std::string numberOf(const pdu::Address& address) {
  // Bits 4 to 6 of the type of address hold the type of number. An international number gets its
  // '+' back, so it can be compared with the configured own number.
  return ((address.typeOfAddress >> 4) & 0x07) == pdu::TypeOfNumberInternational ? "+" + address.digits
                                                                                 : address.digits;
}

std::vector<std::string> fields(const std::string& args) {
  // The list starts with one empty field, so "" gives one empty field and "1,,2" gives "1", "",
  // "2". The number of fields is always one more than the number of commas.
  std::vector<std::string> out(1);
  for (char c : args) {
    if (c == ',')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

int freeIndex(const NetworkState& network) {
  const InboundState& in = network.inbound;
  // The search starts after the in.taken places counted as already occupied, then skips any index
  // a stored message holds. For example, firstIndex 1, taken 2 and size 5 try 3, 4 and 5.
  for (int index = in.firstIndex + in.taken; index < in.firstIndex + in.size; ++index) {
    const bool taken = std::any_of(network.store.begin(), network.store.end(),
                                   [&](const StoredMessage& m) { return m.index == index; });
    if (!taken) return index;
  }
  return -1;
}

// Stores a received PDU; -1 when the store is full.
int store(NetworkState& network, const std::string& pdu) {
  const int index = freeIndex(network);
  if (index < 0) return -1;
  network.store.push_back(StoredMessage{index, RecUnread, pdu});
  // The store is kept sorted by index, so listing returns entries in index order whatever order
  // they arrived in.
  std::sort(network.store.begin(), network.store.end(),
            [](const StoredMessage& a, const StoredMessage& b) { return a.index < b.index; });
  return index;
}

// A routed message on a modem that needs AT+CNMA: the network sends it
// again unless the acknowledgement comes in time, and gives up after the
// last re-send.
void awaitAck(NetworkState& network, const NetworkEvent& event) {
  InboundState& in = network.inbound;
  if (!in.needsAck) return;
  // Every routed send takes a new ack id, and it becomes the awaited one even on the last send.
  // Older copies still waiting then carry a stale id.
  in.awaitedAck = ++in.lastAck;
  // event.sends counts the copies already sent. Once it reaches in.resends, no further copy is
  // planned, and the network gives up.
  if (event.sends >= in.resends) return;
  NetworkEvent again = event;
  again.delayMs = in.ackWaitMs;
  again.ackId = in.awaitedAck;
  again.sends = event.sends + 1;
  network.planned.push_back(again);
}

// "<head><stat>,,<length>" and the PDU, each line ended by CR LF.
std::string pduLines(const std::string& head, const StoredMessage& m) {
  // The length written is the TPDU's octet count, obtained from tpduOctets.
  return head + std::to_string(m.stat) + ",," + std::to_string(tpduOctets(m.pdu)) + "\r\n" + m.pdu + "\r\n";
}

// What reading a received message does to its status.
void markRead(StoredMessage& m) {
  // Only an unread received message becomes read. Every other status is left unchanged.
  if (m.stat == RecUnread) m.stat = RecRead;
}

std::string reportPdu(const NetworkKnobs& knobs, const pdu::SubmitPdu& submit, int mr, long long submittedAt) {
  pdu::StatusReportFields f;
  f.messageReference = mr;
  f.recipient = numberOf(submit.destination);
  f.serviceCentreTime = networkTimeStamp(submittedAt);
  // The discharge time is reportDelayMs later, in whole seconds by integer division. For example,
  // 1500 ms adds 1 second.
  f.dischargeTime = networkTimeStamp(submittedAt + knobs.reportDelayMs / 1000);
  f.status = knobs.reportStatus;
  return pdu::BuildStatusReportPdu(f);
}

std::string deliverPdu(const NetworkKnobs& knobs, const pdu::SubmitPdu& submit, long long submittedAt) {
  pdu::DeliverFields f;
  f.originator = knobs.ownNumber;
  f.serviceCentreTime = networkTimeStamp(submittedAt);
  f.statusReportIndication = submit.statusReportRequest;
  // The submitted header octets and codes are reused. A part of a concatenated message therefore
  // arrives with its own concatenation header.
  return pdu::ComposeDeliverPdu(f, submit.userData.headerOctets, submit.userData.codes);
}

// An older message's first part with the same concatenation header: its
// own text, as long as fits beside a 16-bit reference's header.
std::string leftoverPdu(const NetworkKnobs& knobs, const pdu::SubmitPdu& submit, long long submittedAt) {
  constexpr size_t kPartSeptets = 152;
  pdu::DeliverFields f;
  f.originator = knobs.ownNumber;
  // The leftover part is stamped one hour before the submission, which makes it the older message.
  f.serviceCentreTime = networkTimeStamp(submittedAt - 3600);
  std::string text;
  while (text.size() < kPartSeptets) text += "An older message left in the store. ";
  return pdu::ComposeDeliverPdu(f, submit.userData.headerOctets, pdu::TextToGsm7(text.substr(0, kPartSeptets)));
}

bool startsAMessageInParts(const pdu::SubmitPdu& submit) {
  return submit.userData.concatenated && submit.userData.partNumber == 1 && submit.userData.partCount > 1;
}

void planFlood(const NetworkKnobs& knobs, long long submittedAt, std::vector<NetworkEvent>& events) {
  pdu::DeliverFields f;
  f.originator = kForeignNumber;
  f.serviceCentreTime = networkTimeStamp(submittedAt);
  // Each flood message has a zero delay and no user-data header, and its number makes every text
  // different. A foreignFlood of 0 adds nothing.
  for (int i = 0; i < knobs.foreignFlood; ++i)
    events.push_back({NetworkEvent::Deliver,
                      0,
                      pdu::ComposeDeliverPdu(f, std::string(), pdu::TextToGsm7("Flood " + std::to_string(i))),
                      {}});
}

}  // namespace

pdu::TimeStamp networkTimeStamp(long long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
#ifdef _WIN32
  // Windows has no tm_gmtoff: the local fields read as UTC, less the time.
  localtime_s(&local, &t);
  const long long offset = static_cast<long long>(_mkgmtime(&local)) - seconds;
#else
  ::localtime_r(&t, &local);
  // tm_gmtoff is the local offset from UTC in seconds, east positive.
  const long long offset = local.tm_gmtoff;
#endif
  pdu::TimeStamp stamp;
  // Only the last two digits of the year are kept; tm_year counts from 1900, so 2000 + n gives n.
  stamp.year = local.tm_year % 100;
  stamp.month = local.tm_mon + 1;
  stamp.day = local.tm_mday;
  stamp.hour = local.tm_hour;
  stamp.minute = local.tm_min;
  stamp.second = local.tm_sec;
  // An offset of UTC+7 is 25200 seconds, which gives 28 quarters.
  stamp.zoneQuarters = static_cast<int>(offset / kSecondsPerQuarter);
  return stamp;
}

bool isOwnNumber(const std::string& ownNumber, const std::string& destination) {
  const std::string own = digitsOf(ownNumber);
  const std::string dest = digitsOf(destination);
  if (own.empty() || dest.empty()) return false;
  // An exact digit match succeeds, whatever the '+' signs.
  if (own == dest) return true;
  // National form: "0" then what follows the country code.
  if (ownNumber[0] != '+' || destination[0] == '+' || dest[0] != '0') return false;
  // This matches a national-form destination against an international own number. The country code
  // is what the own number has beyond the destination's digits after its leading 0. For example,
  // own +4412345 and destination 012345 give 2 country digits, and "12345" then matches "12345".
  const size_t countryDigits = own.size() - (dest.size() - 1);
  return own.size() >= dest.size() && countryDigits >= 1 && countryDigits <= 3 &&
         own.compare(countryDigits, std::string::npos, dest, 1, std::string::npos) == 0;
}

std::vector<NetworkEvent> eventsForSubmission(const NetworkKnobs& knobs, const std::string& pduHex, int mr,
                                              long long submittedAt) {
  std::vector<NetworkEvent> events;
  pdu::SubmitPdu submit;
  // When the network is off, or the PDU does not decode (DecodeSubmit returns a non-empty error),
  // nothing at all is planned, not even the flood.
  if (!knobs.enabled || !pdu::DecodeSubmit(pduHex, submit).empty()) return events;
  try {
    const bool toSelf = isOwnNumber(knobs.ownNumber, numberOf(submit.destination));
    // Only uncompressed GSM 7-bit messages are carried back or routed on. Other codings can still
    // get a status report.
    const bool carried = submit.coding.alphabet == pdu::Alphabet::Gsm7 && !submit.coding.compressed;
    const bool loopsBack = toSelf && carried;
    // The leftover part is pushed before the real delivery and has the same delay. The stable sort
    // below keeps it first.
    if (loopsBack && knobs.leftoverPart && startsAMessageInParts(submit))
      events.push_back({NetworkEvent::Deliver, knobs.deliveryDelayMs, leftoverPdu(knobs, submit, submittedAt), {}});
    if (loopsBack)
      events.push_back({NetworkEvent::Deliver, knobs.deliveryDelayMs, deliverPdu(knobs, submit, submittedAt), {}});
    // A message to another number goes into the shared air only when both an air directory and an
    // own number are set, so the receiver sees who sent it.
    if (!toSelf && carried && !knobs.airDir.empty() && !knobs.ownNumber.empty()) {
      events.push_back({NetworkEvent::Outgoing, knobs.deliveryDelayMs, deliverPdu(knobs, submit, submittedAt),
                        numberOf(submit.destination)});
    }
    if (submit.statusReportRequest && !knobs.reportsLost)
      events.push_back({NetworkEvent::Report, knobs.reportDelayMs, reportPdu(knobs, submit, mr, submittedAt), {}});
  } catch (const pdu::EncodeError&) {
    // A number or header the network's own PDUs cannot carry: nothing comes back.
    events.clear();
  }
  planFlood(knobs, submittedAt, events);
  // stable_sort orders the events by delay while keeping the push order among equal delays.
  std::stable_sort(events.begin(), events.end(),
                   [](const NetworkEvent& a, const NetworkEvent& b) { return a.delayMs < b.delayMs; });
  return events;
}

std::string deliverEvent(NetworkState& network, const NetworkEvent& event) {
  if (event.kind == NetworkEvent::Unsolicited) return event.text;
  // An outgoing event yields no output for this modem.
  if (event.kind == NetworkEvent::Outgoing) return std::string();  // the modem posts it into the air
  const std::string length = std::to_string(tpduOctets(event.pdu));
  if (event.kind == NetworkEvent::Report) {
    // When ds is 1, the report is routed directly. Otherwise it is stored and announced as +CDSI
    // only when ds is 2. A full store, or any other ds value, gives no output.
    if (network.ds == 1) return framed("+CDS: " + length) + event.pdu + "\r\n";
    const int index = store(network, event.pdu);
    return index >= 0 && network.ds == 2 ? framed("+CDSI: \"SR\"," + std::to_string(index)) : std::string();
  }
  // A copy whose ack id is no longer the awaited one has been superseded by a later send and gives
  // no output. Id 0 marks a first send.
  if (event.ackId != 0 && event.ackId != network.inbound.awaitedAck) return std::string();  // acknowledged
  // mt 2 or 3 routes the message directly as +CMT, planning a resend when acknowledgement is
  // needed. Any other mt stores it, and only mt 1 announces it with +CMTI.
  if (network.mt == 2 || network.mt == 3) {
    awaitAck(network, event);
    return framed("+CMT: ," + length) + event.pdu + "\r\n";
  }
  const int index = store(network, event.pdu);
  return index >= 0 && network.mt == 1
             ? framed("+CMTI: \"" + network.inbound.receiveMemory + "\"," + std::to_string(index))
             : std::string();
}

void applyCnmi(NetworkState& network, const std::string& canon) {
  // Only the text after the first '=' is read. A query form without '=' changes nothing.
  const size_t eq = canon.find('=');
  if (eq == std::string::npos) return;
  const std::vector<std::string> values = fields(canon.substr(eq + 1));
  int* const targets[] = {&network.inbound.mode, &network.mt, &network.inbound.bm, &network.ds, &network.inbound.bfr};
  // For example, "=2,1,0,2,0" sets mode 2, mt 1, bm 0, ds 2 and bfr 0. Empty or non-numeric fields
  // keep the old value, and fields beyond the fifth are ignored.
  for (size_t i = 0; i < values.size() && i < 5; ++i)
    if (isNumber(values[i])) *targets[i] = std::atoi(values[i].c_str());
}

StoreReply readMessage(NetworkState& network, const std::string& indexText) {
  // An index that is not a number, or one that is not in the store, gives the invalid-index error
  // code with no text.
  if (!isNumber(indexText)) return StoreReply{std::string(), kCmsInvalidIndex};
  const int index = std::atoi(indexText.c_str());
  for (StoredMessage& m : network.store) {
    if (m.index != index) continue;
    // The lines are built before markRead, so the reply shows the status the message had before
    // this read.
    const std::string lines = pduLines("+CMGR: ", m);
    markRead(m);
    return StoreReply{"\r\n" + lines + "\r\nOK\r\n"};
  }
  return StoreReply{std::string(), kCmsInvalidIndex};
}

StoreReply listMessages(NetworkState& network, const std::string& statText) {
  // An absent status reads as "0". Anything above AllMessages is refused as an invalid parameter.
  const std::string wanted = statText.empty() ? "0" : statText;
  if (!isNumber(wanted) || std::atoi(wanted.c_str()) > AllMessages)
    return StoreReply{std::string(), kCmsInvalidParameter};
  const int stat = std::atoi(wanted.c_str());
  // One response: the entries line after line, no blank line between.
  std::string out;
  for (StoredMessage& m : network.store) {
    if (stat != AllMessages && m.stat != stat) continue;
    // Each listed entry is marked read only after its line has been built, so the listing shows
    // its earlier status.
    out += pduLines("+CMGL: " + std::to_string(m.index) + ",", m);
    markRead(m);
  }
  // With no matching entries, the reply is only OK. Otherwise the entries follow one leading CR
  // LF.
  return StoreReply{(out.empty() ? std::string() : "\r\n" + out) + "\r\nOK\r\n"};
}

StoreReply deleteMessages(NetworkState& network, const std::string& args) {
  const std::vector<std::string> values = fields(args);
  const std::string flagText = values.size() > 1 ? values[1] : "0";
  // At most two fields are allowed, and the flag defaults to 0 and must be 0 to 4. The index must
  // be numeric even when the flag ignores it.
  if (values.size() > 2 || !isNumber(values[0]) || !isNumber(flagText) || std::atoi(flagText.c_str()) > 4)
    return StoreReply{std::string(), kCmsInvalidParameter};
  const int index = std::atoi(values[0].c_str());
  const int flag = std::atoi(flagText.c_str());
  const InboundState& in = network.inbound;
  // Only flag 0 checks that the index lies in the store's range, firstIndex up to but not
  // including firstIndex + size.
  if (flag == 0 && (index < in.firstIndex || index >= in.firstIndex + in.size))
    return StoreReply{std::string(), kCmsInvalidIndex};
  // Flags 1 to 4 delete by status whatever the index: read; and sent; and
  // unsent; everything.
  auto goes = [&](const StoredMessage& m) {
    switch (flag) {
      case 0:
        return m.index == index;
      case 1:
        return m.stat == RecRead;
      case 2:
        return m.stat == RecRead || m.stat == StoSent;
      case 3:
        return m.stat != RecUnread;
      default:
        return true;
    }
  };
  // Every matching message is removed at once. Deleting an index that holds nothing still answers
  // OK.
  network.store.erase(std::remove_if(network.store.begin(), network.store.end(), goes), network.store.end());
  return StoreReply{"\r\nOK\r\n"};
}

std::string cnumLine(const std::string& ownNumber) {
  // The type is 145 when the number starts with '+' and 129 otherwise, so an empty number gets
  // 129.
  const char* type = !ownNumber.empty() && ownNumber[0] == '+' ? "145" : "129";
  return "+CNUM: \"\",\"" + ownNumber + "\"," + type;
}

}  // namespace modemsim
