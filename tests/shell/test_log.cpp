// The diagnostic log: entry format, the order of entries, unsafe names, a
// file that cannot be appended to, and two writers at once.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <future>
#include <thread>

#include "datamodule/DiagnosticLog.h"
#include "datamodule/umodul.h"
#include "platform/LocalDateTime.h"
#include "platform/TextFile.h"

Q_DECLARE_METATYPE(std::string)

namespace {
std::string readAll(const QString& name) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// True when the append returned within the time: a log that blocks would
// hold the exchange for ever.
bool appendsWithin(const TdtModul& module, const std::string& name, const std::string& text, int ms) {
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> done = returned->get_future();
  // Detached: an open that hangs must fail the test, not hang it too.
  std::thread([&module, name, text, returned] {
    module.AppendLog(name, text);
    returned->set_value();
  }).detach();
  return done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

// The write lands in part: half of it, as on a disk that fills up.
long long halfWrite(int fd, const char* data, size_t n) { return ::write(fd, data, n / 2); }

struct WriteCallReset {
  ~WriteCallReset() { platform::setWriteCallForTest(nullptr); }
};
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

  // A FIFO of the log's name, with or without a reader: the append returns
  // at once, writes nothing into it, and costs only its entry.
  void fifoNeverBlocks_data() {
    QTest::addColumn<bool>("withReader");
    QTest::newRow("no reader") << false;
    QTest::newRow("a reader waiting") << true;
  }
  void fifoNeverBlocks() {
    QFETCH(bool, withReader);
    QVERIFY(::mkfifo("debug4.txt", 0600) == 0);
    const int reader = withReader ? ::open("debug4.txt", O_RDONLY | O_NONBLOCK) : -1;
    QVERIFY(!withReader || reader >= 0);
    QVERIFY(appendsWithin(module, "debug4.txt", "E1\r\n", 2000));
    QVERIFY(QFileInfo("debug4.txt").isSymLink() == false);
    struct stat info {};
    QVERIFY(::lstat("debug4.txt", &info) == 0 && S_ISFIFO(info.st_mode));
    if (reader >= 0) {
      char byte;
      QVERIFY(::read(reader, &byte, 1) <= 0);  // no byte came through
      ::close(reader);
    }
  }

  // A link of the log's name is never followed, whether its target exists
  // or not: nothing lands outside the current directory.
  void linkIsNeverFollowed_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("to an existing file") << true;
    QTest::newRow("dangling") << false;
  }
  void linkIsNeverFollowed() {
    QFETCH(bool, targetExists);
    QVERIFY(QDir(dir->path()).mkdir("inner"));
    QDir::setCurrent(dir->path() + "/inner");
    const QString outside = dir->path() + "/outside.txt";
    if (targetExists) {
      QFile f(outside);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("kept\n");
    }
    QVERIFY(QFile::link(outside, "debug4.txt"));
    module.AppendLog("debug4.txt", "E1\r\n");
    module.AppendLog("debug4.txt", "E2\r\n");
    QCOMPARE(readAll(outside), std::string(targetExists ? "kept\n" : "<missing>"));
    QVERIFY(QFileInfo("debug4.txt").isSymLink());
  }

  // A write that lands only in part is taken back: the file holds whole
  // entries only, and the next entry goes on from there.
  void shortWriteLeavesNoTornEntry() {
    module.AppendLog("debug4.txt", "E1\r\n");
    module.AppendLog("debug4.txt", "E2\r\n");
    const std::string before = readAll("debug4.txt");
    {
      WriteCallReset reset;
      platform::setWriteCallForTest(halfWrite);
      module.AppendLog("debug4.txt", "E3 torn in the middle\r\n");
      QCOMPARE(readAll("debug4.txt"), before);
      module.AppendLog("debug5.txt", "F1 never whole\r\n");  // a new file: not left behind empty
      QVERIFY(!QFile::exists("debug5.txt"));
    }
    module.AppendLog("debug4.txt", "E4\r\n");
    QCOMPARE(readAll("debug4.txt"), before + "E4\r\n\r\n");
  }

  // A full disk, as the system reports it: the file size limit lets only a
  // part of the entry through, then refuses. No part of it stays.
  void fullDiskLeavesNoTornEntry_data() {
    QTest::addColumn<int>("room");  // bytes the disk still takes
    QTest::newRow("room for a part") << 5;
    QTest::newRow("no room at all") << 0;
  }
  void fullDiskLeavesNoTornEntry() {
    QFETCH(int, room);
    module.AppendLog("debug4.txt", "E1\r\n");
    const std::string before = readAll("debug4.txt");
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    rlimit full = old;
    full.rlim_cur = static_cast<rlim_t>(before.size() + room);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &full) == 0);
    module.AppendLog("debug4.txt", "E2 that does not fit\r\n");
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &old) == 0);
    std::signal(SIGXFSZ, previousHandler);
    QCOMPARE(readAll("debug4.txt"), before);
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
