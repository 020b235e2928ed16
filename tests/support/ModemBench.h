#pragma once
// The serial tests' desk (tests/support/ModemDesk.h) with what the tests add:
// a whole START TEST run, the log's text, and one timed exchange.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <string>

#include "shell/ControlText.h"
#include "tests/support/Shown.h"
#include "shell/percobaan.h"
#include "tests/support/ModemDesk.h"

Q_DECLARE_METATYPE(std::string)

class ModemBench : public ModemDesk {
 public:
  // START TEST through the window with the command line, then the run to
  // its end with every hand-over applied.
  std::unique_ptr<TFRMain> runSelfTest(const std::string& argument, int timeoutMs = 60000) {
    auto form = std::make_unique<TFRMain>(argument);
    if (!form->WaitForSequence(timeoutMs)) qWarning("self-test did not end in time");
    return form;
  }

  std::string logText(const std::string& name = "debug4.txt") const {
    QFile f(dir.path() + "/" + QString::fromStdString(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }
};

// One exchange, timed, on the calling thread.
struct TimedReply {
  std::string reply;
  qint64 ms;
};
inline TimedReply exchange(TFRMain& form, const std::string& command, int timeOut, const std::string& ok = "OK\r\n",
                           const std::string& error = "ERROR", std::string initial = "<unset>") {
  QElapsedTimer clock;
  clock.start();
  form.SendATCommand(command, timeOut, ok, error, initial);
  return {initial, clock.elapsed()};
}
