// kalvoran-modemsim: the virtual modem as a program, for the run command and
// for trying the window by hand. Its options are ModemsimOptions.cpp's table.
#include "tools/modemsim/ModemsimOptions.h"
#include "tools/modemsim/Profile.h"
#include "tools/modemsim/VirtualModem.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

constexpr int kExitUsage = 64;  // as sysexits.h names it: the command was used wrongly
constexpr int kExitFailure = 1;

}  // namespace

int main(int argc, char** argv) {
  modemsim::Settings settings;
  if (const std::string error = modemsim::readSettings(std::vector<std::string>(argv + 1, argv + argc), settings);
      !error.empty()) {
    std::cerr << "kalvoran-modemsim: " << error << "\n" << modemsim::usage();
    return kExitUsage;
  }
  if (settings.help) {
    std::cout << modemsim::usage();
    return 0;
  }
  if (settings.listProfiles) {
    for (const modemsim::Profile& p : modemsim::builtInProfiles()) std::cout << p.name << "\n";
    return 0;
  }

  // Block the stop signals before the serving thread exists, so that it
  // inherits the mask and only sigwait() below ever sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  modemsim::VirtualModem modem(settings.options);
  if (!modem.start(settings.link)) {
    std::cerr << "kalvoran-modemsim: " << modem.errorText() << "\n";
    return kExitFailure;
  }
  std::cout << "READY " << modem.slavePath() << " " << settings.link << std::endl;

  int signal = 0;
  while (sigwait(&stopSignals, &signal) != 0) {
  }

  // A hang-up or an unplug does not end the program; only a signal does.
  modem.stop();
  int status = 0;
  if (!settings.transcript.empty()) {
    std::ofstream out(settings.transcript, std::ios::binary | std::ios::trunc);
    const std::string bytes = modem.transcript();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::cerr << "kalvoran-modemsim: cannot write " << settings.transcript << "\n";
      status = kExitFailure;
    }
  }
  return status;
}
