// The diagnostic log: entry format, the order of entries, unsafe names, a
// file that cannot be appended to, and two writers at once.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "datamodule/DiagnosticLog.h"
#include "datamodule/umodul.h"
#include "platform/LocalDateTime.h"

Q_DECLARE_METATYPE(std::string)

namespace {
std::string readAll(const QString& name) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}
}  // namespace

class LogTest : public QObject {
  Q_OBJECT
  TdtModul module;
  std::unique_ptr<QTemporaryDir> dir;

 private slots:
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
  }
  void cleanup() {
    QDir::setCurrent(QDir::tempPath());
    chmod(dir->path().toLocal8Bit().constData(), 0700);
  }

  void fileNames_data() {
    QTest::addColumn<std::string>("port");
    QTest::addColumn<std::string>("name");
    QTest::newRow("number") << std::string("4") << std::string("debug4.txt");
    QTest::newRow("empty") << std::string() << std::string("debug.txt");
    QTest::newRow("typed COM3") << std::string("COM3") << std::string("debugCOM3.txt");
  }
  void fileNames() {
    QFETCH(std::string, port);
    QFETCH(std::string, name);
    QCOMPARE(diagnostic_log::fileNameFor(port), name);
  }

  // E1, then E2 and an empty line, then E3 and an empty line.
  void entriesFollowEachOther() {
    const std::string e1 = "E1 first\r\n", e2 = "E2 second\r\n", e3 = "E3 third\r\n";
    module.AppendLog("debug4.txt", e1);
    QCOMPARE(readAll("debug4.txt"), e1);
    module.AppendLog("debug4.txt", e2);
    module.AppendLog("debug4.txt", e3);
    QCOMPARE(readAll("debug4.txt"), e1 + e2 + "\r\n" + e3 + "\r\n");
  }

  void entryFormat() {
    const auto before = platform::wallNow();
    const std::string entry = diagnostic_log::entry(" Port COM4 is not open");
    const std::string date = platform::shortDate(before), time = platform::longTime(before);
    QVERIFY2(entry.rfind(date + " ", 0) == 0, entry.c_str());
    QVERIFY(entry.size() > date.size() + 1 + time.size());
    QCOMPARE(entry.substr(entry.size() - 24), std::string(" Port COM4 is not open\r\n"));
    QCOMPARE(diagnostic_log::entry(" Kirim Err: x\r\ny").substr(date.size() + 1 + time.size()),
             std::string(" Kirim Err: x\r\ny\r\n"));
  }

  // A name that would leave the current directory costs only its entry.
  void unsafeNamesWriteNothing_data() {
    QTest::addColumn<std::string>("port");
    QTest::newRow("parent dir") << std::string("/../escaped");
    QTest::newRow("absolute") << std::string("/tmp/x");
    QTest::newRow("backslash") << std::string("\\..\\x");
    QTest::newRow("drive colon") << std::string("C:x");
    QTest::newRow("NUL") << std::string("4\0/x", 4);
  }
  void unsafeNamesWriteNothing() {
    QFETCH(std::string, port);
    QDir sub(dir->path());
    QVERIFY(sub.mkdir("inner"));
    QDir::setCurrent(dir->path() + "/inner");
    module.AppendLog(diagnostic_log::fileNameFor(port), "entry\r\n");
    QDir::setCurrent(dir->path());
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(dir->path() + "/inner").entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
  }

  // A read-only log keeps its earlier entries; the new one is lost.
  void readOnlyFileKeepsEntries() {
    module.AppendLog("debug4.txt", "E1\r\n");
    module.AppendLog("debug4.txt", "E2\r\n");
    const std::string before = readAll("debug4.txt");
    QVERIFY(QFile::setPermissions("debug4.txt", QFile::ReadOwner));
    if (geteuid() == 0) {
      // root may write anyway; an append then simply succeeds
      module.AppendLog("debug4.txt", "E3\r\n");
      QVERIFY(readAll("debug4.txt").rfind(before, 0) == 0);
      return;
    }
    module.AppendLog("debug4.txt", "E3\r\n");
    QCOMPARE(readAll("debug4.txt"), before);
  }

  // An existing file that cannot be opened for appending (here: a folder
  // of that name) is never replaced.
  void unappendableNameIsNotReplaced() {
    QVERIFY(QDir(dir->path()).mkdir("debug9.txt"));
    QVERIFY(QFile::setPermissions(dir->path() + "/debug9.txt", QFile::ReadOwner | QFile::ExeOwner));
    module.AppendLog("debug9.txt", "E\r\n");
    QVERIFY(QFileInfo("debug9.txt").isDir());
  }

  void unwritableDirectoryCostsTheEntry() {
    QVERIFY(chmod(dir->path().toLocal8Bit().constData(), 0500) == 0);
    module.AppendLog("debug4.txt", "E\r\n");  // must not throw or crash
    if (geteuid() != 0) QVERIFY(!QFile::exists("debug4.txt"));
  }

  // Two writers at once: every entry whole, none lost.
  void twoThreadsNeverMix() {
    const int perThread = 300;
    const auto writer = [&](char c) {
      const std::string text = std::string(200, c) + "\r\n";
      for (int i = 0; i < perThread; ++i) module.AppendLog("debug4.txt", text);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    const QList<QByteArray> lines = QByteArray::fromStdString(readAll("debug4.txt")).split('\n');
    int as = 0, bs = 0;
    for (const QByteArray& line : lines) {
      const QByteArray body = line.endsWith('\r') ? line.chopped(1) : line;
      if (body.isEmpty()) continue;
      QVERIFY2(body == QByteArray(200, 'a') || body == QByteArray(200, 'b'), body.left(40).constData());
      (body[0] == 'a' ? as : bs)++;
    }
    QCOMPARE(as, perThread);
    QCOMPARE(bs, perThread);
  }
};

QTEST_MAIN(LogTest)
#include "test_log.moc"
