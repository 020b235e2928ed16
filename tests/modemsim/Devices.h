// The recorded device profiles the tests walk through, each with the model
// text the window is given for it (the E1750 gets the window's third set-up).
#pragma once

#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Profile.h"

#include <string>

namespace modemsimtest {

struct Device {
  const char* profile;
  const char* windowModel;
};

inline const Device kDevices[] = {
    {"WAVECOM", "WAVECOM"},
    {"SIEMENS", "SIEMENS"},
    {"NOKCDMA_6235", "NOKCDMA_6235"},
    {"HUAWEI_E1750", "E1750"},
};

// The first information line of a profile's reply to command, without its
// framing: what the device says its manufacturer, model or IMEI is.
inline std::string firstLine(const std::string& profile, const std::string& command) {
  modemsim::DialectState state = modemsim::startState(false);
  const std::string reply =
      modemsim::answerCommand(*modemsim::findProfile(profile), modemsim::Knobs{}, state, command).bytes;
  const size_t end = reply.find("\r\n", 2);
  return reply.size() > 2 && end != std::string::npos ? reply.substr(2, end - 2) : std::string();
}

}  // namespace modemsimtest
