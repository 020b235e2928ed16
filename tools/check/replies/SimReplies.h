#pragma once
// What --health asks of the SIM and the network beyond the nine identity
// and state commands: the operator, the SIM's ICCID, the message store and
// the PIN tries left. Pure readers, one per reply form real devices give;
// the runner asks the commands below in turn and stops a field's chain at
// the first reply that reads (or at a time-out: a modem that does not
// answer one form answers no other sooner).
//
// Nothing here ever sends a PIN: the tries left are read, never spent.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/replies/HealthReplies.h"

namespace check {

// AT+COPS=3,2 then AT+COPS? (the numeric MCC/MNC), AT+COPS=3,0 then
// AT+COPS? (the long name), so the format is left at the long name, the
// default of 27.007.
extern const char* const kOperatorNumericFormat;
extern const char* const kOperatorLongFormat;
extern const char* const kOperatorQuery;
// The ICCID forms, the 3GPP one first, the SIM file itself (EF ICCID,
// 2FE2 = 12258, ten bytes read with READ BINARY) last.
extern const char* const kIccidCommands[4];
extern const char* const kStoreQuery;           // AT+CPMS?
extern const char* const kPinTriesCommands[2];  // AT+CPINR, then Huawei's AT^CPIN?

// The two AT+COPS? replies: the one after the numeric format and the one
// after the long format. Parsed when either reads; "+COPS: 0" alone is an
// operator not (yet) chosen: parsed, with nothing registered.
Reading<Operator> parseOperator(const Reply& numericReply, const Reply& longReply);

// The reply to one of kIccidCommands. "+CCID: 8962...", a bare line, quoted
// or not, its trailing F off; a value beginning "98" is the SIM file's own
// nibble-swapped form (as some firmwares pass it on) and is swapped back;
// the +CRSM reply (status 144,0) always is. An ICCID is 18 to 20 digits
// beginning with 89 (telecommunication, ITU-T E.118).
Reading<std::string> parseIccid(const Reply& reply, const std::string& command);

// "+CPMS: "SM",0,20,"SM",0,20,"SM",0,20": each memory once, in order.
Reading<std::vector<StoreMemory>> parseStore(const Reply& reply);

// "+CPINR: SIM PIN,3,3" lines (3GPP), or Huawei's "^CPIN: READY,,10,3,10,3"
// (code, tries of the code asked for, PUK, PIN, PUK2, PIN2).
Reading<PinRetries> parsePinRetries(const Reply& reply, const std::string& command);

// "SM 19/20, ME 3/100"; "(SM 90 % or more full)" added for each memory
// that nearly is.
std::string storeText(const std::vector<StoreMemory>& store);

}  // namespace check
