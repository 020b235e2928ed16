// Runs another program as the tests' peer of the virtual modem: standard
// input closed at once, every run bounded by a time-out.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "tools/modemsim/VirtualModem.h"

#include <string>
#include <vector>

namespace modemsimtest {

struct PeerOutcome {
    int exitCode = -1; // -1: did not start, crashed or ran past its time-out
    QByteArray out;
    QByteArray err;
};

inline PeerOutcome runPeer(const QString& program, const QStringList& arguments, int timeoutMs,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    PeerOutcome outcome;
    if (!process.waitForStarted(5000))
        return outcome;
    process.closeWriteChannel(); // nothing may wait on standard input
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
        outcome.err = "timed out after " + QByteArray::number(timeoutMs) + " ms\n";
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err += process.readAllStandardError();
    return outcome;
}

inline QString details(const PeerOutcome& o)
{
    return QString("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(o.exitCode)
        .arg(QString::fromUtf8(o.out), QString::fromUtf8(o.err));
}

// The PDU bodies the modem took after its AT+CMGS=<n> prompts, without Ctrl-Z.
inline std::vector<std::string> submittedBodies(const modemsim::VirtualModem& modem)
{
    std::vector<std::string> bodies;
    const std::vector<std::string> commands = modem.commands();
    for (size_t i = 1; i < commands.size(); ++i) {
        const std::string canon = modemsim::canonical(commands[i - 1]);
        if (modemsim::isSubmitAnnouncement(canon.substr(0, canon.size() - 1)) && !commands[i].empty()
            && commands[i].back() == '\x1a')
            bodies.push_back(commands[i].substr(0, commands[i].size() - 1));
    }
    return bodies;
}

} // namespace modemsimtest
