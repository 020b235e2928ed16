/*
 * Runs a reset hook program through QProcess without a shell. The port, IMEI and ICCID are added
 * as environment variables on top of the inherited environment. Failure comes back as a sentence;
 * success is an empty string.
 */
#include "tools/check/recovery/ResetHook.h"

#include <QProcess>
#include <QStringList>

namespace check::recovery {

std::string runResetHook(const std::vector<std::string>& command, const std::string& port, const std::string& imei,
                         const std::string& iccid, int boundMs) {
  // An empty command means no hook is set, which counts as success.
  if (command.empty()) return {};
  QStringList arguments;
  for (size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KALVORAN_PORT", QString::fromStdString(port));
  environment.insert("KALVORAN_IMEI", QString::fromStdString(imei));
  environment.insert("KALVORAN_ICCID", QString::fromStdString(iccid));
  QProcess process;
  process.setProcessEnvironment(environment);
  // The hook's error output goes to this process's stderr; its standard output is discarded.
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(QString::fromStdString(command[0]), arguments);
  const std::string name = command[0];
  // The 5 s start wait is separate from boundMs and does not use it up.
  if (!process.waitForStarted(5000)) return name + " did not start";
  if (!process.waitForFinished(boundMs)) {
    process.kill();
    // After the kill, the process gets up to 3 s to be reaped. The message rounds the bound down
    // to whole seconds: 60000 gives "60 s", 1500 gives "1 s".
    process.waitForFinished(3000);
    return name + " ran past " + std::to_string(boundMs / 1000) + " s";
  }
  if (process.exitStatus() != QProcess::NormalExit) return name + " crashed";
  if (process.exitCode() != 0) return name + " exited " + std::to_string(process.exitCode());
  return {};
}

}  // namespace check::recovery
