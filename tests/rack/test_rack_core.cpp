// What a rack tile says of a report, the verdict histories and their files,
// the summary line, the saved report and the command line: tables of cases
// on reports filled as the runner fills them.
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <string>
#include <vector>

#include "../check/SampleRack.h"
#include "modem/Outcome.h"
#include "tools/check/report/PortJson.h"
#include "tools/check/replies/SimReplies.h"
#include "tools/rack/HistoryStore.h"
#include "tools/rack/HistoryWriter.h"
#include "tools/rack/MapName.h"
#include "tools/rack/RackOptions.h"
#include "tools/rack/RackReport.h"
#include "tools/rack/TileView.h"
#include "tools/rack/VerdictHistory.h"

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

using check::PortReport;
using modem::TVerdict;
using rack::TileState;

namespace {

const char* kReady = "\r\n+CPIN: READY\r\n\r\nOK\r\n";
const char* kHome = "\r\n+CREG: 0,1\r\n\r\nOK\r\n";
const char* kGood = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";

PortReport working(const char* cpin = kReady, const char* creg = kHome, const char* csq = kGood) {
  PortReport r = racktest::port("4", 0, true, TVerdict::Success);
  r.health = racktest::healthOf(cpin, creg, csq);
  r.code = check::settledCode(r);
  return r;
}

PortReport withStore(const char* cpms) {
  PortReport r = working();
  r.health->store = check::parseStore(std::string(cpms));
  return r;
}

PortReport notOpened(platform::TPortFailure why) {
  PortReport r = racktest::port("4", 2, false, TVerdict::NotRun);
  r.run.reason = modem::portNotOpenedReason(why, "/tmp/ports/COM4");
  return r;
}

PortReport failedTest(int test, const char* reason = "") {
  PortReport r = racktest::port("4", 1, true, TVerdict::Success);
  r.run.verdicts[test] = TVerdict::Failed;
  r.run.reason = reason;
  return r;
}

PortReport refusedSend() {
  PortReport r = working();
  r.send = check::SendOutcome{"0811", false, 900, "+CMS ERROR: 331"};
  r.code = check::kSendFailed;
  return r;
}

struct VerdictCase {
  const char* name;
  std::function<PortReport()> report;
  TileState state;
  std::string reason;
};

std::string word(TileState state) { return rack::stateWord(state); }

}  // namespace

class RackCoreTest : public QObject {
  Q_OBJECT

 private slots:
  void verdicts() {
    const std::string noEcho = modem::noEchoOffReason();
    const VerdictCase cases[] = {
        {"works", [] { return working(); }, TileState::Ready, ""},
        {"works, no health", [] { return racktest::port("4", 0, true, TVerdict::Success); }, TileState::Ready, ""},
        {"SIM PIN", [] { return working("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"); }, TileState::CannotSend, "SIM needs PIN"},
        {"SIM PUK", [] { return working("\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n"); }, TileState::CannotSend, "SIM needs PUK"},
        {"not registered", [] { return working(kReady, "\r\n+CREG: 0,0\r\n\r\nOK\r\n"); }, TileState::CannotSend,
         "not registered"},
        {"searching", [] { return working(kReady, "\r\n+CREG: 2,2\r\n\r\nOK\r\n"); }, TileState::CannotSend,
         "searching"},
        {"weak signal", [] { return working(kReady, kHome, "\r\n+CSQ: 6,99\r\n\r\nOK\r\n"); }, TileState::Degraded,
         "weak signal (-101 dBm)"},
        {"signal just strong enough", [] { return working(kReady, kHome, "\r\n+CSQ: 10,99\r\n\r\nOK\r\n"); },
         TileState::Ready, ""},
        {"signal unknown", [] { return working(kReady, kHome, "\r\n+CSQ: 99,99\r\n\r\nOK\r\n"); }, TileState::Ready,
         ""},
        {"store 19/20", [] { return withStore("\r\n+CPMS: \"SM\",19,20,\"SM\",19,20,\"SM\",19,20\r\n\r\nOK\r\n"); },
         TileState::Degraded, "store 19/20"},
        {"store 17/20", [] { return withStore("\r\n+CPMS: \"SM\",17,20,\"SM\",17,20,\"SM\",17,20\r\n\r\nOK\r\n"); },
         TileState::Ready, ""},
        {"silent",
         [noEcho] {
           PortReport r = racktest::port("4", 2, true, TVerdict::NotRun);
           r.run.reason = noEcho;
           return r;
         },
         TileState::CannotSend, noEcho},
        {"missing port", [] { return notOpened(platform::TPortFailure::NoSuchPort); }, TileState::CannotSend,
         modem::portNotOpenedReason(platform::TPortFailure::NoSuchPort, "/tmp/ports/COM4")},
        {"in use", [] { return notOpened(platform::TPortFailure::InUse); }, TileState::Held, "in use"},
        {"refused PDU", refusedSend, TileState::CannotSend, "+CMS ERROR: 331"},
        {"Reading SMS failed", [] { return failedTest(modem::kListTest); }, TileState::Degraded, "Reading SMS: FAILED"},
        {"Sending SMS failed", [] { return failedTest(modem::kSendTest); }, TileState::CannotSend,
         "Sending SMS: FAILED"},
        {"AT failed, with reason", [] { return failedTest(modem::kAtTest, "no reply"); }, TileState::CannotSend,
         "no reply"},
    };
    for (const VerdictCase& c : cases) {
      const rack::TileVerdict verdict = rack::verdictOf(c.report());
      QVERIFY2(verdict.state == c.state, (std::string(c.name) + ": " + word(verdict.state)).c_str());
      QVERIFY2(verdict.reason == c.reason, (std::string(c.name) + ": " + verdict.reason).c_str());
    }
  }

  void stateWordsDiffer() {
    const TileState all[] = {TileState::Ready,    TileState::Degraded, TileState::CannotSend,
                             TileState::Checking, TileState::Held,     TileState::Recovering};
    QSet<QString> words, colours;
    for (TileState state : all) {
      words << rack::stateWord(state);
      colours << rack::stateColour(state);
    }
    QCOMPARE(words.size(), 6);
    QCOMPARE(colours.size(), 6);
    QCOMPARE(std::string(rack::stateWord(TileState::Recovering)), std::string("recovering"));
  }

  void signalBars() {
    const std::pair<int, int> cases[] = {{99, 0}, {0, 0},  {1, 0},  {2, 1},  {9, 1},  {10, 2}, {14, 2},
                                         {15, 3}, {19, 3}, {20, 4}, {31, 4}, {32, 0}, {-1, 0}};
    for (const auto& [csq, bars] : cases) QVERIFY2(rack::signalBars(csq) == bars, std::to_string(csq).c_str());
  }

  void identities() {
    PortReport bare = racktest::port("COM7", 2, false, TVerdict::NotRun);
    QCOMPARE(rack::identityOf(bare), std::string("port-COM7"));
    PortReport withImei = working();
    QCOMPARE(rack::identityOf(withImei), std::string("imei-350744001234563"));
    PortReport iccidOnly = working();
    iccidOnly.health->imei = {};
    iccidOnly.health->iccid = check::parseIccid(std::string("\r\n+CCID: 8962100000000000001\r\n\r\nOK\r\n"), "AT+CCID");
    QCOMPARE(rack::identityOf(iccidOnly), std::string("iccid-8962100000000000001"));
  }

  void fileNames() {
    const std::pair<std::string, std::string> cases[] = {
        {"imei-350744001234563", "imei-350744001234563.txt"},
        {"port-/dev/ttyUSB0", "port-%2Fdev%2FttyUSB0.txt"},
        {"port-../../x", "port-%2E%2E%2F%2E%2E%2Fx.txt"},
        {"port-a%2F", "port-a%252F.txt"},  // no clash with "port-a/"
        {std::string("port-\xff\n", 7), "port-%FF%0A.txt"},
    };
    for (const auto& [identity, name] : cases) QCOMPARE(rack::historyFileName(identity), name);
  }

  void historyText() {
    const std::vector<TileState> some = {TileState::Ready, TileState::Degraded, TileState::CannotSend, TileState::Held};
    QCOMPARE(rack::historyText(some), std::string("RDCH\n"));
    QVERIFY(rack::parseHistory("RDCH\n") == some);
    QVERIFY(rack::parseHistory("R?x D\r\nCH") == some);  // other bytes passed over
    QVERIFY(rack::parseHistory("").empty());
    const std::vector<TileState> longer = rack::parseHistory(std::string(30, 'R') + "C");
    QCOMPARE(longer.size(), rack::kHistoryLength);
    QVERIFY(longer.back() == TileState::CannotSend);
  }

  void withVerdict() {
    std::vector<TileState> history;
    for (size_t i = 0; i < rack::kHistoryLength; ++i) history = rack::withVerdict(history, TileState::Ready);
    history = rack::withVerdict(history, TileState::Checking);    // no verdict
    history = rack::withVerdict(history, TileState::Recovering);  // nor this
    QCOMPARE(history.size(), rack::kHistoryLength);
    history = rack::withVerdict(history, TileState::CannotSend);
    QCOMPARE(history.size(), rack::kHistoryLength);
    QVERIFY(history.back() == TileState::CannotSend);
    QCOMPARE(rack::historyText(history), std::string(23, 'R') + "C\n");
  }

  void historyFollowsTheModem() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const rack::HistoryStore store(dir.path() + "/history");
    PortReport onCom4 = working();
    QVERIFY(store.load(rack::identityOf(onCom4)).empty());
    QVERIFY(store.save(rack::identityOf(onCom4), {TileState::Ready, TileState::Degraded}));
    PortReport onCom9 = working();
    onCom9.run.portText = "9";  // the same modem, moved
    const rack::HistoryStore again(dir.path() + "/history");
    QVERIFY((again.load(rack::identityOf(onCom9)) == std::vector<TileState>{TileState::Ready, TileState::Degraded}));
    QVERIFY(again.load("port-4").empty());
  }

  void historyNotWritable() {
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const rack::HistoryStore store(dir.path() + "/file/history");
    QVERIFY(!store.save("port-4", {TileState::Ready}));
  }

  // The writer's thread writes each history as it was handed over last, and
  // what still waits when the writer ends is written before it goes.
  void historyWriterKeepsTheLast() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const rack::HistoryStore store(dir.path() + "/history");
    std::vector<TileState> grown;
    {
      rack::HistoryWriter writer(store);
      for (int i = 0; i < 30; ++i) {
        grown = rack::withVerdict(grown, i % 3 == 0 ? TileState::Degraded : TileState::Ready);
        writer.save("port-4", grown);
      }
      writer.flush();
      QVERIFY(store.load("port-4") == grown);
      writer.save("port-5", {TileState::CannotSend});
      writer.save("port-4", {TileState::Ready});
    }
    QVERIFY((store.load("port-5") == std::vector<TileState>{TileState::CannotSend}));
    QVERIFY((store.load("port-4") == std::vector<TileState>{TileState::Ready}));
    // A folder that cannot be made: the writer still ends, and writes nothing.
    QFile blocker(dir.path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const rack::HistoryStore blocked(dir.path() + "/file/history");
    rack::HistoryWriter writer(blocked);
    writer.save("port-4", {TileState::Ready});
    writer.flush();
    QVERIFY(blocked.load("port-4").empty());
  }

  void summaries() {
    using S = std::vector<TileState>;
    const std::pair<S, std::string> cases[] = {
        {{}, "0 ports: 0 ready, 0 degraded, 0 cannot send"},
        {{TileState::Ready}, "1 port: 1 ready, 0 degraded, 0 cannot send"},
        {{TileState::Ready, TileState::CannotSend, TileState::Degraded, TileState::CannotSend},
         "4 ports: 1 ready, 1 degraded, 2 cannot send"},
        {{TileState::Held, TileState::Checking, TileState::Ready},
         "3 ports: 1 ready, 0 degraded, 0 cannot send, 1 held, 1 checking"},
        {{TileState::Recovering, TileState::CannotSend}, "2 ports: 0 ready, 0 degraded, 1 cannot send, 1 recovering"},
    };
    for (const auto& [states, line] : cases) QCOMPARE(rack::summaryOf(states), line);
  }

  void csv() {
    QCOMPARE(rack::csvHeader(), std::string("port,state,reason,exitCode,model,at,reading,sending,signalDbm,operator,"
                                            "balance,identity,durationMs\r\n"));
    QCOMPARE(rack::csvLine(working()),
             std::string("4,ready,,0,WAVECOM,SUCCESS,SUCCESS,SUCCESS,-73,,,imei-350744001234563,1234\r\n"));
    PortReport odd = racktest::port("COM,5", 1, true, TVerdict::Success);
    odd.run.verdicts[modem::kSendTest] = TVerdict::Failed;
    odd.run.modelText = "My \"rack\"\r\nB";
    QCOMPARE(rack::csvLine(odd), std::string("\"COM,5\",cannot send,Sending SMS: FAILED,1,\"My \"\"rack\"\"\r\nB\","
                                             "SUCCESS,SUCCESS,FAILED,,,,\"port-COM,5\",1234\r\n"));
    PortReport missing = racktest::port("6", 2, false, TVerdict::NotRun);
    QCOMPARE(rack::csvLine(missing), std::string("6,cannot send,,2,WAVECOM,,,,,,,port-6,1234\r\n"));
  }

  void savedReports() {
    const std::vector<PortReport> rack = racktest::sampleRack();
    std::string lines;
    for (const PortReport& r : rack) lines += check::jsonLine(r);
    QCOMPARE(rack::savedReport(rack, rack::SaveForm::JsonLines), lines);
    const std::string csv = rack::savedReport(rack, rack::SaveForm::Csv);
    QVERIFY(csv.rfind(rack::csvHeader(), 0) == 0);
    size_t records = 0;  // the sample's model text holds a bare LF, quoted
    for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++records;
    QCOMPARE(records, rack.size() + 1);
  }

  void portNames() {
    const std::pair<std::string, std::string> cases[] = {
        {"4", "COM4"},        {"256", "COM256"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"slot-3", "slot-3"}, {"", ""},          {"1234", "1234"}};
    for (const auto& [text, name] : cases) QCOMPARE(rack::portName(text), name);
  }

  void views() {
    PortReport pin = working("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
    const rack::TileView view = rack::viewOf(pin, {TileState::Ready, TileState::CannotSend}, "14:02:11");
    QCOMPARE(view.port, std::string("COM4"));
    QVERIFY(view.state == TileState::CannotSend);
    QCOMPARE(view.signal, std::string("-73 dBm"));
    QCOMPARE(view.bars, 4);
    QCOMPARE(view.lastCheck, std::string("checked 14:02:11"));
    QCOMPARE(view.tests, std::string("AT SUCCESS \xb7 Reading SMS SUCCESS \xb7 Sending SMS SUCCESS"));
    QCOMPARE(rack::accessibleName(view), std::string("COM4: cannot send, SIM needs PIN"));
    const rack::TileView again = rack::checkingView(view);
    QCOMPARE(rack::accessibleName(again), std::string("COM4: checking, SIM needs PIN"));
    QCOMPARE(again.signal, view.signal);
    QCOMPARE(rack::accessibleName(rack::firstView("7")), std::string("COM7: checking"));
  }

  // What the ladder did leads the tile's reason; the verdict after it follows.
  void recoveryReasons() {
    namespace r = check::recovery;
    const auto report = [](std::function<void(r::RecoveryReport&)> fill) {
      r::RecoveryReport recovery;
      recovery.faultClass = r::FaultClass::Silent;
      fill(recovery);
      return recovery;
    };
    const std::pair<r::RecoveryReport, std::string> cases[] = {
        {report([](r::RecoveryReport& x) { x.fixedBy = r::Step::Escape; }), "recovered by escape"},
        {report([](r::RecoveryReport& x) {
           x.fixedBy = r::Step::Reboot;
           x.movedFrom = "4";
           x.movedTo = "7";
         }),
         "recovered by reboot as COM7"},
        {report([](r::RecoveryReport& x) { x.held = r::HeldReason::Backoff; }), "recovery held: backoff"},
        {report([](r::RecoveryReport& x) { x.dryRun = true; }), "recovery planned (dry run)"},
        {report([](r::RecoveryReport&) {}), "not recovered (silent)"},
        {report([](r::RecoveryReport& x) { x.faultClass.reset(); }), "not recovered"},
    };
    for (const auto& [recovery, reason] : cases) QCOMPARE(rack::recoveryReason(recovery), reason);

    PortReport mended = working();
    mended.recovery = cases[0].first;
    QCOMPARE(rack::viewOf(mended, {}, "14:02:11").reason, std::string("recovered by escape"));
    PortReport stillDown = failedTest(modem::kAtTest, "no answer");
    stillDown.recovery = cases[4].first;
    const rack::TileView down = rack::viewOf(stillDown, {}, "14:02:11");
    QVERIFY(down.state == TileState::CannotSend);
    QCOMPARE(down.reason, std::string("not recovered (silent); no answer"));
    QCOMPARE(rack::accessibleName(rack::recoveringView(down)),
             std::string("COM4: recovering, not recovered (silent); no answer"));
  }

  void arrows() {
    struct Case {
      int index, count, columns, dx, dy, to;
    };
    const Case cases[] = {
        {0, 8, 4, 1, 0, 1}, {3, 8, 4, 1, 0, 3},  {4, 8, 4, -1, 0, 4},  {5, 8, 4, -1, 0, 4}, {1, 8, 4, 0, 1, 5},
        {5, 8, 4, 0, 1, 5}, {5, 8, 4, 0, -1, 1}, {1, 8, 4, 0, -1, 1},  {2, 7, 4, 0, 1, 6},  {3, 7, 4, 0, 1, 3},
        {6, 7, 4, 1, 0, 6}, {0, 1, 1, 1, 0, 0},  {0, 256, 1, 0, 1, 1}, {0, 0, 4, 1, 0, 0},
    };
    for (const Case& c : cases)
      QVERIFY2(rack::neighbour(c.index, c.count, c.columns, c.dx, c.dy) == c.to,
               (std::to_string(c.index) + " by " + std::to_string(c.dx) + "," + std::to_string(c.dy)).c_str());
  }

  void commandLines() {
    struct Case {
      std::vector<std::string> line;
      bool ok;
      int every;
      std::string ports;
    };
    const std::string items = "com=4#baudrate=115200#handshake=2#modem=WAVECOM";
    const Case cases[] = {
        {{items}, true, 0, ""},
        {{"--every", "5", "--ports", "4-11", "--health", items}, true, 5, "4-11"},
        {{"--every", "1440", items}, true, 1440, ""},
        {{"--every", "0", items}, false, 0, ""},
        {{"--every", "1441", items}, false, 0, ""},
        {{"--every", "5x", items}, false, 0, ""},
        {{"--every"}, false, 0, ""},
        {{"--json", items}, false, 0, ""},
        {{"--output", "f", items}, false, 0, ""},
        {{"--", "--every"}, true, 0, ""},  // ITEMS after "--" are ITEMS
        {{}, true, 0, "scan"},             // as the menu entry starts it: what the scan finds
        {{"--health"}, true, 0, "scan"},   // no --ports and no ITEMS: the same
        {{"--every", "5", "--map", "/var/lib/kalvoran/ports"}, true, 5, "scan"},
        {{"--ports", "scan", items}, true, 0, "scan"},
        {{"--ports", "4-11"}, false, 0, ""},  // a LIST still needs its ITEMS
        {{"--health", "--frob"}, false, 0, ""},
        {{"--map", "ports", items}, false, 0, ""},  // the map is for the scan's ports
    };
    for (const Case& c : cases) {
      const rack::ParsedRackArguments parsed = rack::parseRackArguments(c.line);
      const std::string name = c.line.empty() ? "(empty)" : c.line.front() + " ... " + parsed.error;
      QVERIFY2(parsed.options.has_value() == c.ok, name.c_str());
      if (!parsed.options) {
        QVERIFY2(!parsed.error.empty(), name.c_str());
        continue;
      }
      QCOMPARE(parsed.options->everyMinutes, c.every);
      QCOMPARE(parsed.options->check.ports.value_or(""), c.ports);
      if (c.ports == "scan" && std::find(c.line.begin(), c.line.end(), items) == c.line.end())
        QCOMPARE(parsed.options->check.items, std::string("baudrate=115200#handshake=2#modem=WAVECOM"));
    }
  }

  // --map DIR: without --ports it is the scan's map, as kalvoran-check's
  // --ports scan --map DIR; a misuse is said in kalvoran-check's words where
  // the rack means the same, in its own where kalvoran-check's would point
  // to its --scan.
  void mapLines() {
    struct Case {
      std::vector<std::string> line;
      std::string error;  // empty: read, with the map's ports
      std::string items;  // the settings, when read
    };
    const std::string items = "baudrate=9600#handshake=1#modem=SIEMENS";
    const std::string byDefault = "baudrate=115200#handshake=2#modem=WAVECOM";
    const std::string needsFolder = "--map needs a folder, such as --ports scan --map /var/lib/kalvoran/ports";
    const std::string withScan = "--map goes with --ports scan, such as kalvoran-rack --map DIR";
    const Case cases[] = {
        {{"--map", "/srv/map"}, "", byDefault},
        {{"--health", "--map", "/srv/map", "--ussd", "*888#"}, "", byDefault},
        {{"--ports", "scan", "--map", "/srv/map", items}, "", items},
        {{"--ports", "scan", "--map", "/srv/map"}, "ITEMS missing", ""},  // as --ports LIST: ITEMS too
        {{"--map"}, needsFolder, ""},
        {{"--map", ""}, needsFolder, ""},
        {{"--map", "--health"}, needsFolder, ""},
        {{"--health", "--map"}, needsFolder, ""},
        {{"--ports", "scan", "--map"}, needsFolder, ""},
        {{"--map", "/srv/map", items}, withScan, ""},
        {{"--ports", "4-11", "--map", "/srv/map", items}, withScan, ""},
        {{"--map-by", "sim", "--map", "/srv/map"},
         "--map-by goes with --scan, such as kalvoran-check --scan --map DIR",
         ""},
        {{"--map", "/srv/map", "--frob"}, "unknown option --frob", ""},
    };
    for (const Case& c : cases) {
      const rack::ParsedRackArguments parsed = rack::parseRackArguments(c.line);
      std::string name;
      for (const std::string& word : c.line) name += "[" + word + "]";
      QVERIFY2(parsed.options.has_value() == c.error.empty(), (name + " " + parsed.error).c_str());
      QVERIFY2(parsed.error == c.error, (name + " " + parsed.error).c_str());
      if (!parsed.options) continue;
      QCOMPARE(parsed.options->check.ports.value_or(""), std::string("scan"));
      QCOMPARE(parsed.options->check.scanMap, std::string("/srv/map"));
      QCOMPARE(parsed.options->check.items, c.items);
    }
  }

  // The map's name for a port: the file name of where DIR's link leads,
  // not what it resolves to; nothing without a link of that name.
  void mapNames() {
#ifdef _WIN32
    QSKIP("Windows' map keeps no links: its tiles are named COMn alone");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string d = dir.path().toStdString();
    const QString byPath = dir.filePath("pci-0000:00:14.0-usb-0:1.2:1.0-port0");
    QVERIFY(QFile::link("/dev/null", byPath));
    QVERIFY(QFile::link(byPath, dir.filePath("COM2")));
    QVERIFY(QFile::link("/dev/ttyUSB7", dir.filePath("COM3")));  // leads nowhere here: still its name
    QFile plain(dir.filePath("COM4"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    const struct {
      std::string dir, port, name;
    } cases[] = {
        {d, "2", "pci-0000:00:14.0-usb-0:1.2:1.0-port0"},
        {d, "3", "ttyUSB7"},
        {d, "4", ""},  // no link
        {d, "5", ""},  // nothing there
        {d, "02", ""},
        {d, "../COM2", ""},
        {d, "", ""},
        {"", "2", ""},  // no map
    };
    for (const auto& c : cases) QCOMPARE(rack::mapNameOf(c.dir, c.port), c.name);
    rack::TileView view = rack::firstView("2");
    view.mapName = rack::mapNameOf(d, "2");
    QCOMPARE(rack::accessibleName(view), std::string("COM2 (pci-0000:00:14.0-usb-0:1.2:1.0-port0): checking"));
#endif
  }

  // Every line as the rack has always read it, what it gives or its error
  // word for word (exit 64 in main): --every anywhere before "--", even
  // after ITEMS or where another option's value would be; the checker's
  // outputs refused by name; the rest as kalvoran-check reads it.
  void optionLines_data() {
    QTest::addColumn<std::vector<std::string>>("line");
    QTest::addColumn<std::string>("result");
    const std::string items = "com=4#baudrate=115200#handshake=2#modem=WAVECOM";
    const std::string settings = "baudrate=115200#handshake=2#modem=WAVECOM";
    const std::string whole = "!--every takes a whole number of minutes from 1 to 1440";
    const auto row = [](const char* name, const std::vector<std::string>& line, const std::string& result) {
      QTest::newRow(name) << line << result;
    };
    row("bare", {}, "every=0 ports=scan items=" + settings + " health");
    row("help", {"--help"}, "every=0 help");
    row("help, then a wrong --every", {"--help", "--every", "x"}, whole);
    row("--every, then help", {"--every", "5", "--help"}, "every=5 help");
    row("--every at the end", {"--every"}, "!--every needs MINUTES");
    row("--every takes the next, whatever", {"--every", "--", items}, whole);
    row("--every 0", {"--every", "0", items}, whole);
    row("--every 1441", {"--every", "1441", items}, whole);
    row("--every +5", {"--every", "+5", items}, whole);
    row("--every 00005", {"--every", "00005", items}, whole);
    row("--every 0005", {"--every", "0005", items}, "every=5 ports= items=" + items);
    row("--every 1440", {"--every", "1440", items}, "every=1440 ports= items=" + items);
    row("the last --every", {"--every", "5", "--every", "7", items}, "every=7 ports= items=" + items);
    row("--every among the options", {"--ports", "4-11", "--every", "5", items}, "every=5 ports=4-11 items=" + items);
    row("--every after ITEMS", {items, "--every", "5"}, "every=5 ports= items=" + items);
    row("--every after --", {"--", "--every", "5"}, "every=0 ports= items=--every");
    row("--every=5 is kalvoran-check's to refuse", {"--every=5", items}, "!unknown option --every=5");
    row("--every where --send's NUMBER would be", {"--send", "--every", "5", items},
        "every=5 ports=scan items=" + settings);
    row("--json", {"--json", items}, "!--json is kalvoran-check's; the rack has no such option");
    row("--prometheus", {"--prometheus"}, "!--prometheus is kalvoran-check's; the rack has no such option");
    row("--output", {"--output", "f", items}, "!--output is kalvoran-check's; the rack has no such option");
    row("--trace after ITEMS", {items, "--trace"}, "!--trace is kalvoran-check's; the rack has no such option");
    row("--json after --", {"--", "--json"}, "every=0 ports= items=--json");
    row("--json=1", {"--json=1", items}, "!unknown option --json=1");
    row("unknown", {"--health", "--frob"}, "!unknown option --frob");
    row("a LIST needs ITEMS", {"--ports", "4-11"}, "!ITEMS missing");
    row("options after ITEMS", {"--health", items, "--health"},
        "!options come before ITEMS, found --health after them");
    row("--jobs 0", {"--jobs", "0"}, "!--jobs needs a number from 1 to 1000000");
    row("--health alone", {"--health"}, "every=0 ports=scan items=" + settings + " health");
    row("the map's ports", {"--map", "/m"}, "every=0 ports=scan items=" + settings + " map=/m");
    row("a LIST", {"--recover", "--ports", "1-2", items}, "every=0 ports=1-2 items=" + items);
  }

  void optionLines() {
    QFETCH(std::vector<std::string>, line);
    QFETCH(std::string, result);
    const rack::ParsedRackArguments parsed = rack::parseRackArguments(line);
    std::string got = "!" + parsed.error;
    if (parsed.options) {
      const check::CheckOptions& c = parsed.options->check;
      got = "every=" + std::to_string(parsed.options->everyMinutes);
      if (c.help) got += " help";
      if (!c.help) got += " ports=" + c.ports.value_or("") + " items=" + c.items;
      if (c.health) got += " health";
      if (!c.scanMap.empty()) got += " map=" + c.scanMap;
    }
    QCOMPARE(got, result);
  }
};

QTEST_GUILESS_MAIN(RackCoreTest)
#include "test_rack_core.moc"
