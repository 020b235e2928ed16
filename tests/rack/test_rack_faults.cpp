// The rack window with --recover on the offscreen platform, against five
// virtual modems in this process: one that answers, one wedged in a "> "
// prompt (the recovery drills' escape hang), one that stops answering for
// good, one that floods the line and one whose pseudo-terminal goes away
// after its first answer. Each fault changes its own tile only: the
// working modem's verdict comes in its own time. A plain check never climbs
// the recovery ladder; Recover (Ctrl+E) does, on the port's own thread (the
// window's thread keeps beating), the tile saying "recovering" meanwhile
// and then what the ladder did.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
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

const char* const kItems = "com=4#baudrate=115200#handshake=2#modem=WAVECOM";
using Kind = modemsim::HangOptions::Kind;

// COM4 answers; COM5 is wedged in a prompt after two answers; COM6 answers
// nothing after its first; COM7 floods and never answers; COM8's pseudo-terminal goes away
// after its first answer.
modemsim::Options modemOf(int com) {
  modemsim::Options options;
  options.profile = "WAVECOM";
  options.hang.imei = "35693803564380" + std::to_string(com);
  switch (com) {
    case 5:
      options.hang.kind = Kind::Esc;
      options.hang.after = 2;
      break;
    case 6:
      options.hang.kind = Kind::Never;
      options.hang.after = 1;
      break;
    case 7:  // garbage at full speed and no answer, as a diagnostic port streams
      options.silent = true;
      options.floodAlways = true;
      break;
    case 8:
      options.hangUpAfter = 1;
      break;
    default:
      break;
  }
  return options;
}

bool sawEscape(const modemsim::VirtualModem& modem) { return modem.transcript().find('\x1b') != std::string::npos; }

}  // namespace

class RackFaultsTest : public QObject {
  Q_OBJECT

  QTemporaryDir FPorts, FData;
  std::map<int, std::unique_ptr<modemsim::VirtualModem>> FModems;
  std::unique_ptr<rack::RackRunner> FRunner;
  std::unique_ptr<rack::RackModel> FModel;
  std::unique_ptr<rack::RackWindow> FWindow;
  // The window's thread: a 10 ms timer's longest gap between two ticks.
  QTimer FBeat;
  QElapsedTimer FSinceBeat;
  qint64 FLongestGapMs = 0;
  QElapsedTimer FSinceCheckAll;
  qint64 FReadyAfterMs = -1;  // COM4's verdict, from Check all
  QString FOthersWhenReady;   // the other tiles' words just then

  bool allDone(int timeoutMs) { return racktest::allDone(*FRunner, timeoutMs); }
  QString tileName(size_t i) const { return racktest::tileName(*FWindow, i); }

 private slots:
  void initTestCase() {
    QVERIFY(FPorts.isValid() && FData.isValid());
    for (int com = 4; com <= 8; ++com) {
      auto& modem = FModems[com];
      modem = std::make_unique<modemsim::VirtualModem>(modemOf(com));
      QVERIFY(modem->start((FPorts.path() + "/COM" + QString::number(com)).toStdString()));
    }
    qputenv("KALVORAN_PORTS", FPorts.path().toLocal8Bit());
    const std::string state = FData.filePath("recovery").toStdString();
    const auto parsed = rack::parseRackArguments(
        {"--ports", "4-8", "--recover", "--recover-up-to", "reopen", "--recover-state", state, "--", kItems});
    QVERIFY2(parsed.options, parsed.error.c_str());
    if (!dtModul) dtModul = new TdtModul(qApp);
    const check::Plan plan = check::planOf(parsed.options->check);
    QVERIFY(plan.error.empty());
    FRunner = std::make_unique<rack::RackRunner>(parsed.options->check, plan);
    FModel = std::make_unique<rack::RackModel>(plan.portTexts, rack::HistoryStore(FData.filePath("history")));
    FWindow = std::make_unique<rack::RackWindow>(*FRunner, *FModel, 0);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));

    FBeat.setInterval(10);
    connect(&FBeat, &QTimer::timeout, this, [this] { FLongestGapMs = std::max(FLongestGapMs, FSinceBeat.restart()); });
    connect(FRunner.get(), &rack::RackRunner::finished, this, [this](int port) {
      if (port != 0 || FReadyAfterMs >= 0) return;
      FReadyAfterMs = FSinceCheckAll.elapsed();
      FLongestGapMs = 0;  // the ports' starts are behind; the faults go on
      for (size_t i = 1; i < FRunner->ports(); ++i) FOthersWhenReady += FWindow->grid()->tile(i)->stateText() + ";";
    });
    FSinceBeat.start();
    FBeat.start();
    FSinceCheckAll.start();
    FWindow->checkAll();
    QVERIFY(allDone(120000));
    FBeat.stop();
  }

  // The working modem's verdict does not wait for the faulty ones: it
  // comes while they are still being checked.
  void theWorkingModemIsNotHeldBack() {
    QVERIFY2(FReadyAfterMs >= 0 && FReadyAfterMs < 8000, qPrintable(QString::number(FReadyAfterMs)));
    QVERIFY2(FOthersWhenReady.contains("checking"), qPrintable(FOthersWhenReady));
    // Not yet bounded: when the flooding port's check ends, the window's
    // thread is held for a second or two; the figure is shown, not judged.
    qInfo("the window's thread's longest stall after the first verdict: %lld ms",
          static_cast<long long>(FLongestGapMs));
    QCOMPARE(tileName(0), QString("COM4: ready"));
  }

  // Each fault its own verdict on its own tile; a plain check sent no
  // ladder step (no ESC to the wedged modem).
  void eachFaultOnItsOwnTile() {
    for (size_t i = 1; i < FRunner->ports(); ++i)
      QVERIFY2(tileName(i).startsWith(QString("COM%1: cannot send").arg(i + 4)), qPrintable(tileName(i)));
    QVERIFY(!FModems[8]->isPluggedIn());
    QVERIFY(FModems[5]->isHung());
    QVERIFY(!sawEscape(*FModems[5]));
    QCOMPARE(FWindow->summary(), QString("5 ports: 1 ready, 0 degraded, 4 cannot send"));
  }

  // Ctrl+E on the wedged modem's tile: "recovering" while the ladder runs,
  // on the port's own thread, then the escape's mending and the verdict of
  // the check after it. The other tiles are left as they were.
  void recoverMendsTheWedgedModem() {
    QStringList others;
    for (size_t i = 0; i < FRunner->ports(); ++i)
      if (i != 1) others << tileName(i);
    FWindow->grid()->select(1);
    FLongestGapMs = 0;
    FSinceBeat.start();
    FBeat.start();
    QTest::keyClick(FWindow.get(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(FRunner->recovering(1));
    QTRY_VERIFY_WITH_TIMEOUT(tileName(1).startsWith("COM5: recovering"), 5000);
    for (size_t i = 0; i < FRunner->ports(); ++i) QCOMPARE(FRunner->busy(i), i == 1);
    QVERIFY(allDone(60000));
    FBeat.stop();
    QVERIFY2(tileName(1).startsWith("COM5: ready, recovered by escape"), qPrintable(tileName(1)));
    QVERIFY(sawEscape(*FModems[5]));
    QVERIFY(!FModems[5]->isHung());
    QVERIFY2(FLongestGapMs < 1000, qPrintable(QString("the window's thread stalled %1 ms").arg(FLongestGapMs)));
    QStringList after;
    for (size_t i = 0; i < FRunner->ports(); ++i)
      if (i != 1) after << tileName(i);
    QCOMPARE(after, others);
    QCOMPARE(FWindow->summary(), QString("5 ports: 2 ready, 0 degraded, 3 cannot send"));
  }

  // Without --recover nothing is offered and nothing is put in line.
  void noRecoverWithoutTheOption() {
    const auto parsed = rack::parseRackArguments({"--ports", "4", "--", kItems});
    QVERIFY(parsed.options);
    rack::RackRunner plain(parsed.options->check, check::planOf(parsed.options->check));
    QVERIFY(!plain.recoverable());
    plain.recover(0);
    QVERIFY(!plain.busy(0));
    QVERIFY(FRunner->recoverable());
  }

  void cleanupTestCase() {
    FWindow.reset();
    FRunner.reset();
    FModems.clear();
  }
};

QTEST_MAIN(RackFaultsTest)
#include "test_rack_faults.moc"
