// The rack window on the offscreen platform against eight virtual modems in
// mixed states, checked in this process on kalvoran-check's engine: each
// tile's state word and reason, "Check all" (Ctrl+R) checking every port
// again, the arrows and Enter checking one tile, Open in Kalvoran, Copy
// report and Save report, and the grid's reflow.
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>

#include "RackWaits.h"
#include "datamodule/umodul.h"
#include "tools/check/rack/RunPlan.h"
#include "tools/modemsim/VirtualModem.h"
#include "tools/rack/RackGrid.h"
#include "tools/rack/RackModel.h"
#include "tools/rack/RackOptions.h"
#include "tools/rack/RackRunner.h"
#include "tools/rack/RackTile.h"
#include "tools/rack/RackWindow.h"

namespace {

// Item string passed after "--"; Open in Kalvoran is expected to launch with it followed by
// "#com=6", so the selected port is appended to these items.
const char* const kItems = "com=4#baudrate=115200#handshake=2#modem=WAVECOM";

// One row per tile in port order: eachTileSaysItsState reads kExpected[i] for tile i, so the rows
// must follow the range 4-11 given to --ports.
struct Expected {
  int com;
  const char* word;
  // When empty, the tile's name must equal "COMn: word" exactly; otherwise it must contain this
  // text somewhere.
  const char* reason;  // a part of it; empty: none at all
};

// COM10 has no modem behind it.
const Expected kExpected[] = {
    {4, "ready", ""},
    {5, "cannot send", "SIM needs PIN"},
    {6, "cannot send", "not registered"},
    {7, "degraded", "weak signal (-103 dBm)"},
    {8, "cannot send", "no echo-off"},
    {9, "cannot send", "did not confirm"},
    {10, "cannot send", "no such port"},
    {11, "degraded", "store 19/20"},
};

// Each on a profile of its own where it answers, so each has an IMEI of its own.
modemsim::Options modemOf(int com) {
  modemsim::Options options;
  // COM10 never reaches here because initTestCase skips it; COM11 falls to the default, whose full
  // store (19 of 20) gives the "store 19/20" degraded verdict.
  switch (com) {
    case 4:
      options.profile = "WAVECOM_M1306B";
      break;
    case 5:
      options.profile = "SIEMENS";
      options.knobs.sim = modemsim::SimState::PinNeeded;
      break;
    case 6:
      options.profile = "OPTION_GTM380";
      options.knobs.registration = modemsim::Registration::NotRegistered;
      break;
    case 7:
      options.profile = "SIMCOM_SIM800C";
      options.knobs.signal = 5;
      break;
    case 8:
      // No profile is set: the silent modem never answers, so its expected verdict is "no
      // echo-off".
      options.silent = true;
      break;
    case 9:
      options.profile = "UBLOX_TOBY_L201";
      options.knobs.refuseCms = 331;
      break;
    default:
      options.profile = "WAVECOM";
      options.knobs.storeUsed = 19;
      options.knobs.storeTotal = 20;
  }
  return options;
}

// Counts commands starting with "ATE0" (rfind at position 0 is a prefix test); the tests read this
// as the number of check attempts a modem has received.
long echoOffs(const modemsim::VirtualModem& modem) {
  const std::vector<std::string> commands = modem.commands();
  return std::count_if(commands.begin(), commands.end(),
                       [](const std::string& command) { return command.rfind("ATE0", 0) == 0; });
}

}  // namespace

class RackWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir FPorts, FData;
  // Keyed by COM number; COM10 has no entry because no modem stands behind it.
  std::map<int, std::unique_ptr<modemsim::VirtualModem>> FModems;
  std::unique_ptr<rack::RackRunner> FRunner;
  std::unique_ptr<rack::RackModel> FModel;
  std::unique_ptr<rack::RackWindow> FWindow;
  // Program followed by its arguments from the last launcher call; the stub records them and
  // reports success instead of starting a process.
  QStringList FLaunched;

  bool allDone(int timeoutMs = 60000) { return racktest::allDone(*FRunner, timeoutMs); }
  QString tileName(size_t i) const { return racktest::tileName(*FWindow, i); }

 private slots:
  // Builds the whole setup once: a modem socket per COMn in FPorts, KALVORAN_PORTS pointed there,
  // then runner, model and window, with the launcher stubbed before the window is shown.
  void initTestCase() {
    QVERIFY(FPorts.isValid() && FData.isValid());
    for (const Expected& each : kExpected) {
      if (each.com == 10) continue;
      auto& modem = FModems[each.com];
      modem = std::make_unique<modemsim::VirtualModem>(modemOf(each.com));
      QVERIFY(modem->start((FPorts.path() + "/COM" + QString::number(each.com)).toStdString()));
    }
    qputenv("KALVORAN_PORTS", FPorts.path().toLocal8Bit());
    // The range 4-11 yields eight ports, one for each kExpected row and tile.
    const auto parsed = rack::parseRackArguments({"--health", "--ports", "4-11", "--send", "0811111111", "--", kItems});
    QVERIFY2(parsed.options, parsed.error.c_str());
    if (!dtModul) dtModul = new TdtModul(qApp);
    const check::Plan plan = check::planOf(parsed.options->check);
    QVERIFY(plan.error.empty());
    FRunner = std::make_unique<rack::RackRunner>(parsed.options->check, plan);
    FModel = std::make_unique<rack::RackModel>(plan.portTexts, rack::HistoryStore(FData.path()));
    FWindow = std::make_unique<rack::RackWindow>(*FRunner, *FModel, 0);
    FWindow->setLauncher([this](const QString& program, const QStringList& arguments) {
      FLaunched = QStringList{program} + arguments;
      return true;
    });
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    FWindow->checkAll();
    // checkAll returns before any check ends, so tile 0 still reads "checking" right after the
    // call.
    QVERIFY(tileName(0).contains("checking"));
    QVERIFY(allDone());
  }

  void eachTileSaysItsState() {
    for (size_t i = 0; i < std::size(kExpected); ++i) {
      const Expected& each = kExpected[i];
      const QString name = tileName(i);
      const QString expected = QString("COM%1: %2").arg(each.com).arg(each.word);
      QVERIFY2(name.startsWith(expected), qPrintable(name + " / " + expected));
      if (*each.reason) QVERIFY2(name.contains(each.reason), qPrintable(name));
      if (!*each.reason) QCOMPARE(name, expected);
      QCOMPARE(FWindow->grid()->tile(i)->stateText(), QString(each.word));
    }
    // Counted from kExpected: ready is COM4 only; degraded is COM7 and COM11; cannot send is COM5,
    // 6, 8, 9 and 10, giving 1 + 2 + 5 = 8.
    QCOMPARE(FWindow->summary(), QString("8 ports: 1 ready, 2 degraded, 5 cannot send"));
  }

  // The tile paints its readings; its accessible description says them in
  // words, in the order drawn, with the strip's letters.
  void tilesDescribeWhatTheyShow() {
    // Tile 0 is COM4, which answered, so it shows signal, dBm, successes and an "R" in the strip;
    // tile 6 is COM10 with no port, so every step reads "not run" and the strip shows "C".
    const std::pair<size_t, const char*> cases[] = {
        {0,
         "^signal [1-4] of 4; -73 dBm; AT SUCCESS \u00b7 Reading SMS SUCCESS \u00b7 Sending SMS SUCCESS; "
         "checked \\d\\d:\\d\\d:\\d\\d; last verdicts R$"},
        {6,
         "^signal 0 of 4; AT not run \u00b7 Reading SMS not run \u00b7 Sending SMS not run; "
         "checked \\d\\d:\\d\\d:\\d\\d; last verdicts C$"},
    };
    for (const auto& [tile, pattern] : cases) {
      const QString description = FWindow->grid()->tile(tile)->accessibleDescription();
      QVERIFY2(QRegularExpression(QString::fromUtf8(pattern)).match(description).hasMatch(), qPrintable(description));
    }
  }

  // Ctrl+R starts checks without waiting, so busy(0) is true right away; the extra checkAll lands
  // while COM4 is busy, and the exact +1 for COM4 proves it was not started a second time.
  void checkAllChecksEveryPortAgain() {
    std::map<int, long> before;
    for (auto& [com, modem] : FModems) before[com] = echoOffs(*modem);
    QTest::keyClick(FWindow.get(), Qt::Key_R, Qt::ControlModifier);
    QVERIFY(FRunner->busy(0));
    FWindow->checkAll();  // a check in progress is not started twice
    QVERIFY(allDone());
    for (auto& [com, modem] : FModems)
      QVERIFY2(echoOffs(*modem) > before[com],
               qPrintable(QString("COM%1: %2").arg(com).arg(QString::fromStdString(modem->commands().front()))));
    // Silent: two tries; the others one each time.
    QCOMPARE(echoOffs(*FModems[4]), before[4] + 1);
    // Two verdicts in COM4's history: the one from initTestCase and the one from this round.
    QCOMPARE(FModel->view(0).history.size(), size_t(2));
  }

  // Right moves the selection from tile 0 to tile 1 (COM5), and Return checks only that tile, so
  // COM5 alone gains one echo-off.
  void keyboardChecksOneTile() {
    std::map<int, long> before;
    for (auto& [com, modem] : FModems) before[com] = echoOffs(*modem);
    FWindow->grid()->select(0);
    QTest::keyClick(FWindow->grid()->tile(0), Qt::Key_Right);
    QCOMPARE(FWindow->grid()->selected(), 1);
    QTest::keyClick(FWindow->grid()->tile(1), Qt::Key_Return);
    QVERIFY(FRunner->busy(1));
    QVERIFY(!FRunner->busy(0));
    QVERIFY(allDone());
    for (auto& [com, modem] : FModems) QCOMPARE(echoOffs(*modem), before[com] + (com == 5 ? 1 : 0));
  }

  // Tile 2 is COM6; Ctrl+O hands the launcher exactly the program and one items argument.
  void openInKalvoranOpensThatPort() {
    FWindow->grid()->select(2);
    QTest::keyClick(FWindow.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(FLaunched.size(), 2);
    QVERIFY(FLaunched[0].endsWith("kalvoran"));
    QVERIFY2(FLaunched[1].startsWith(kItems) && FLaunched[1].endsWith("#com=6"), qPrintable(FLaunched[1]));
  }

  // Tile 1 is COM5 (SIM needs PIN); the copied text is that port's JSON record ending in a
  // newline, with the exit code the checker gave it.
  void copyReportIsTheCheckersJson() {
    FWindow->copyPort(1);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith("{\"port\": \"5\""), qPrintable(copied));
    QVERIFY(copied.contains("\"exitCode\": 4"));
    QVERIFY(copied.endsWith("}\n"));
  }

  // saveReportTo returns an empty string on success and an error text otherwise; the format
  // follows the extension, so ".CSV" in capitals still yields CSV.
  void saveReport() {
    const QString jsonl = FData.filePath("rack.jsonl"), csv = FData.filePath("rack.CSV");
    QCOMPARE(FWindow->saveReportTo(jsonl), std::string());
    QCOMPARE(FWindow->saveReportTo(csv), std::string());
    QFile lines(jsonl), table(csv);
    QVERIFY(lines.open(QIODevice::ReadOnly) && table.open(QIODevice::ReadOnly));
    // One JSON line per port: eight lines for eight ports.
    QCOMPARE(lines.readAll().count('\n'), 8);
    const QByteArray rows = table.readAll();
    QVERIFY(rows.startsWith("port,state,reason"));
    // CSV rows are separated by CRLF; COM5's row carries its state, reason and exit code.
    QVERIFY(rows.contains("\r\n5,cannot send,SIM needs PIN,4,WAVECOM,"));
    QVERIFY(!FWindow->saveReportTo(FData.filePath("no/such/folder/r.csv")).empty());
  }

  // Widths chosen so that two tiles plus margin fit in two columns and one tile plus margin in
  // one; QTRY waits because reflow happens only after the resize events are processed.
  void gridReflows() {
    FWindow->resize(2 * rack::RackTile::kWidth + 80, 400);
    QTRY_COMPARE(FWindow->grid()->columns(), 2);
    FWindow->resize(rack::RackTile::kWidth + 40, 400);
    QTRY_COMPARE(FWindow->grid()->columns(), 1);
    FWindow->resize(8 * rack::RackTile::kWidth + 120, 400);
    QTRY_VERIFY(FWindow->grid()->columns() >= 4);
  }

  // The window goes first because it was built on references to the runner and the model; the
  // modems are stopped last.
  void cleanupTestCase() {
    FWindow.reset();
    FRunner.reset();
    FModems.clear();
  }
};

QTEST_MAIN(RackWindowTest)
#include "test_rack_window.moc"
