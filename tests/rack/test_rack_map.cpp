// kalvoran-rack --map DIR on Linux against virtual modems: the map's
// present modems are the ports (a device outside the map gets not a byte,
// a silent one in it no check), each tile shows the map's name for its port
// beside COMn, and when the map leads a port elsewhere the tile's name
// follows it, while the verdicts stay with the modem that gave them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "RackWaits.h"
#include "datamodule/umodul.h"
#include "tools/check/rack/RunPlan.h"
#include "tools/check/scan/ScanPorts.h"
#include "tools/modemsim/VirtualModem.h"
#include "tools/rack/MapName.h"
#include "tools/rack/RackModel.h"
#include "tools/rack/RackOptions.h"
#include "tools/rack/RackRunner.h"
#include "tools/rack/RackTile.h"
#include "tools/rack/RackWindow.h"

namespace {

// The udev names of the fixture map's sockets 1.2 and 1.3, and of 1.4,
// where the map leads COM2 once its modem is replaced.
const char* const kSocket2 = "pci-0000:00:14.0-usb-0:1.2:1.0-port0";
const char* const kSocket3 = "pci-0000:00:14.0-usb-0:1.3:1.0-port0";
const char* const kSocket4 = "pci-0000:00:14.0-usb-0:1.4:1.0-port0";

long echoOffs(const modemsim::VirtualModem& modem) {
  const std::vector<std::string> commands = modem.commands();
  return std::count_if(commands.begin(), commands.end(),
                       [](const std::string& command) { return command.rfind("ATE0", 0) == 0; });
}

modemsim::Options profile(const char* name) {
  modemsim::Options options;
  options.profile = name;
  return options;
}

}  // namespace

class RackMapTest : public QObject {
  Q_OBJECT

  // FByPath stands in for /dev/serial/by-path; FOther is a KALVORAN_PORTS
  // folder that is not the map's.
  QTemporaryDir FMap, FByPath, FOther, FData;
  std::unique_ptr<modemsim::VirtualModem> FMapped, FSilent, FOutside;
  check::Plan FPlan;
  std::unique_ptr<rack::RackRunner> FRunner;
  std::unique_ptr<rack::RackModel> FModel;
  std::unique_ptr<rack::RackWindow> FWindow;

  QString socket(const char* name) const { return FByPath.filePath(name); }
  QString tileName() const { return racktest::tileName(*FWindow, 0); }

 private slots:
  void initTestCase() {
    QVERIFY(FMap.isValid() && FByPath.isValid() && FOther.isValid() && FData.isValid());
    qputenv("KALVORAN_SYSFS", KALVORAN_SYSFS_FIXTURES "/hub-four");
    modemsim::Options silent;
    silent.silent = true;
    FMapped = std::make_unique<modemsim::VirtualModem>(profile("WAVECOM_M1306B"));
    FSilent = std::make_unique<modemsim::VirtualModem>(silent);
    FOutside = std::make_unique<modemsim::VirtualModem>(profile("SIMCOM_SIM800C"));
    QVERIFY(FMapped->start(socket(kSocket2).toStdString()));
    QVERIFY(FSilent->start(socket(kSocket3).toStdString()));
    QVERIFY(FOutside->start(socket(kSocket4).toStdString()));
    QVERIFY(QFile::link(socket(kSocket4), FOther.filePath("COM4")));
    QVERIFY(QFile::copy(RACK_MAP_FIXTURE "/kalvoran-ports.map", FMap.filePath("kalvoran-ports.map")));
    QVERIFY(QFile::link(socket(kSocket2), FMap.filePath("COM2")));
    QVERIFY(QFile::link(socket(kSocket3), FMap.filePath("COM3")));
    qputenv("KALVORAN_PORTS", FOther.path().toLocal8Bit());

    // As main does: the line, the scan of the map's ports, the plan.
    const auto parsed = rack::parseRackArguments({"--health", "--map", FMap.path().toStdString()});
    QVERIFY2(parsed.options, parsed.error.c_str());
    check::CheckOptions options = parsed.options->check;
    QCOMPARE(options.ports.value_or(""), std::string(check::kPortsByScan));
    QCOMPARE(options.scanMap, FMap.path().toStdString());
    const check::FoundPorts found = check::portsTheScanFinds(options.scanMap, check::kDefaultJobs);
    QVERIFY2(found.error.empty(), found.error.c_str());
    QCOMPARE(found.probed, size_t(2));  // COM2 and COM3; the gone COM5 is not looked for
    options.ports = check::portListText(found.ports);
    if (!dtModul) dtModul = new TdtModul(qApp);
    FPlan = check::planOf(options);
    QVERIFY2(FPlan.error.empty(), FPlan.error.c_str());
    FRunner = std::make_unique<rack::RackRunner>(options, FPlan);
    FModel = std::make_unique<rack::RackModel>(FPlan.portTexts, rack::HistoryStore(FData.path()));
    FModel->nameByMap(options.scanMap);
    FWindow = std::make_unique<rack::RackWindow>(*FRunner, *FModel, 0);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QCOMPARE(tileName(), QString("COM2 (%1): checking").arg(kSocket2));
    FWindow->checkAll();
    QVERIFY(racktest::allDone(*FRunner, 60000));
  }

  void theMapsModemsAreThePorts() {
    QCOMPARE(FPlan.portTexts, std::vector<std::string>({"2"}));
    QCOMPARE(echoOffs(*FMapped), 1L);
    QVERIFY(echoOffs(*FSilent) == 0);                                // probed, never checked
    QVERIFY(FOutside->commands().empty());                           // KALVORAN_PORTS' own COM4 is not the map's
    QCOMPARE(qgetenv("KALVORAN_PORTS"), FMap.path().toLocal8Bit());  // the check opened the map's links
  }

  void theTileShowsTheMapsName() {
    QCOMPARE(tileName(), QString("COM2 (%1): ready").arg(kSocket2));
    QCOMPARE(FModel->view(0).mapName, std::string(kSocket2));
    const QLabel* port = nullptr;
    for (const QLabel* label : FWindow->grid()->tile(0)->findChildren<QLabel*>())
      if (label->accessibleName() == "port") port = label;
    QVERIFY(port);
    QVERIFY2(port->text().startsWith("COM2 ("), qPrintable(port->text()));
    QCOMPARE(port->toolTip(), QString("COM2 (%1)").arg(kSocket2));
    QVERIFY(port->fontMetrics().horizontalAdvance(port->text()) < rack::RackTile::kWidth);
  }

  // The map renewed: COM2 now leads to the modem in socket 1.4. The next
  // check opens that one, the tile's name follows the map, and the strip is
  // the new modem's (one verdict), not the one the old modem left.
  void theTileFollowsTheMap() {
    QVERIFY(QFile::remove(FMap.filePath("COM2")));
    QVERIFY(QFile::link(socket(kSocket4), FMap.filePath("COM2")));
    FWindow->checkAll();
    QVERIFY(racktest::allDone(*FRunner, 60000));
    QCOMPARE(tileName(), QString("COM2 (%1): ready").arg(kSocket4));
    QCOMPARE(echoOffs(*FOutside), 1L);
    QCOMPARE(echoOffs(*FMapped), 1L);
    QCOMPARE(FModel->view(0).history.size(), size_t(1));
  }
};

QTEST_MAIN(RackMapTest)
#include "test_rack_map.moc"
