#pragma once
// The stores of kalvoran-modemsim's options whose values are more than a
// number: words, lists and checked texts. Each throws a Wrong with the
// message; ModemsimOptions.cpp's table names them.
#include <cstddef>
#include <string>

#include "tools/cli/OptionTable.h"
#include "tools/modemsim/ModemsimOptions.h"

namespace modemsim {

void setLink(Settings& settings, const cli::Given& given);
void setSlow(Settings& settings, const cli::Given& given);
void setHang(Settings& settings, const cli::Given& given);
// The value when it is digits only, from `fewest` to `most` of them; else throws `wrong`.
std::string digits(const cli::Given& given, size_t fewest, size_t most, const char* wrong);
void setProfile(Settings& settings, const cli::Given& given);
void setSim(Settings& settings, const cli::Given& given);
void setRegistration(Settings& settings, const cli::Given& given);
void setSignal(Settings& settings, const cli::Given& given);
void setOwnNumber(Settings& settings, const cli::Given& given);
void setOperator(Settings& settings, const cli::Given& given);
void setStore(Settings& settings, const cli::Given& given);
void setPinRetries(Settings& settings, const cli::Given& given);
void setUssdCoding(Settings& settings, const cli::Given& given);
// The way-in knobs (Inbound.h), turned on: each of their options starts the inbound answers.
InboundKnobs& inbound(Settings& settings);
void setCnmi(Settings& settings, const cli::Given& given);
void setStoreFill(Settings& settings, const cli::Given& given);
// The network's knobs (Network.h), turned on: each of their options starts the network.
NetworkKnobs& network(Settings& settings);
// --air DIR: a directory this modem can write, shared with the others of its network.
void setAir(Settings& settings, const cli::Given& given);

}  // namespace modemsim
