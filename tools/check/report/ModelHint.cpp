#include "tools/check/report/ModelHint.h"

#include <algorithm>
#include <cctype>

namespace check {

namespace {

struct MakerModel {
  const char* maker;  // upper case, as the hint names it
  const char* model;  // an item of the window's model box
};

// From the recorded devices (tools/modemsim/profiles): Wavecom, Siemens and
// Nokia take their own model's set-up; the Huawei E1750 and E1752 answer
// "COMMAND NOT SUPPORT" to WAVECOM's AT+STSF and SIEMENS's AT+CMEC and
// AT+CSMS=0, so the model that sends no set-up is the one that fits them.
const MakerModel kMakers[] = {
    {"WAVECOM", "WAVECOM"},
    {"SIEMENS", "SIEMENS"},
    {"NOKIA", "NOKCDMA_6235"},
    {"HUAWEI", "NOKCDMA_6235"},
};

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

const MakerModel* makerOf(const std::string& manufacturer) {
  const std::string said = upper(manufacturer);
  for (const MakerModel& m : kMakers)
    if (said.find(m.maker) != std::string::npos) return &m;
  return nullptr;
}

}  // namespace

std::string modelForMaker(const std::string& manufacturer) {
  const MakerModel* m = makerOf(manufacturer);
  return m ? m->model : std::string();
}

bool refusesSetup(const std::string& reply) {
  return reply.find("COMMAND NOT SUPPORT") != std::string::npos || reply.find("ERROR") != std::string::npos;
}

std::string modelHint(const std::string& manufacturer, const std::string& chosenModel,
                      const std::vector<modem::TSetupReply>& setupReplies) {
  const MakerModel* m = makerOf(manufacturer);
  if (!m || chosenModel == m->model) return std::string();
  const bool refused = std::any_of(setupReplies.begin(), setupReplies.end(),
                                   [](const modem::TSetupReply& r) { return refusesSetup(r.reply); });
  if (!refused) return std::string();
  return std::string("the modem says ") + m->maker + "; modem=" + m->model + " sends the set-up commands it takes";
}

}  // namespace check
