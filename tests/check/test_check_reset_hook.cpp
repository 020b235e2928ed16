// --before-reset / --after-reset's runner: what it says of a hook that
// exits, fails, cannot start or overruns its bound (each such reason holds
// the step back), and that the port and identity reach the program in its
// environment alone, its arguments as given, never through a shell.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "tools/check/recovery/ResetHook.h"

using check::recovery::runResetHook;

class TestCheckResetHook : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;

  // An executable script in the test's folder.
  std::string script(const QString& name, const QByteArray& body) {
    QFile file(FDir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return file.fileName().toStdString();
  }

 private slots:
  void initTestCase() { QVERIFY(FDir.isValid()); }

  void reasons_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<QString>("reason");  // after the program's name; empty: it may go on
    QTest::newRow("exits 0") << QByteArray("exit 0\n") << 5000 << QString();
    QTest::newRow("exits 3") << QByteArray("exit 3\n") << 5000 << QString(" exited 3");
    QTest::newRow("killed") << QByteArray("kill -9 $$\n") << 5000 << QString(" crashed");
    QTest::newRow("runs past its bound") << QByteArray("exec sleep 20\n") << 1000 << QString(" ran past 1 s");
  }

  void reasons() {
    QFETCH(QByteArray, body);
    QFETCH(int, boundMs);
    QFETCH(QString, reason);
    const std::string program = script(QTest::currentDataTag(), body);
    QVERIFY(!program.empty());
    QElapsedTimer clock;
    clock.start();
    const std::string why = runResetHook({program}, "COM4", "356938035643809", "", boundMs);
    QCOMPARE(QString::fromStdString(why), reason.isEmpty() ? QString() : QString::fromStdString(program) + reason);
    QVERIFY2(clock.elapsed() < boundMs + 4000, qPrintable(QString::number(clock.elapsed())));  // killed, not waited out
  }

  void aProgramThatIsNotThereDoesNotStart() {
    const std::string program = FDir.filePath("no-such-hook").toStdString();
    QCOMPARE(QString::fromStdString(runResetHook({program}, "COM4", "", "", 5000)),
             QString::fromStdString(program + " did not start"));
  }

  // The arguments arrive as they were given, a shell's words among them
  // left alone; the port and identity come in the environment.
  void theModemReachesTheProgramInItsEnvironmentOnly() {
    const std::string program = script("env-hook",
                                       "printf '%s|%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$KALVORAN_PORT\" \"$KALVORAN_IMEI\" "
                                       "\"$KALVORAN_ICCID\" > \"$0.log\"\n");
    QVERIFY(!program.empty());
    const std::string why =
        runResetHook({program, "stop", "$(touch pwned);"}, "COM7", "356938035643809", "8931440400012345678", 5000);
    QCOMPARE(QString::fromStdString(why), QString());
    QFile out(FDir.filePath("env-hook.log"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray("stop|$(touch pwned);|COM7|356938035643809|8931440400012345678\n"));
    QVERIFY(!QFile::exists(FDir.filePath("pwned")) && !QFile::exists("pwned"));
  }
};

QTEST_GUILESS_MAIN(TestCheckResetHook)
#include "test_check_reset_hook.moc"
