// START TEST's port set-up through the window, and the receive handler's
// traces, against the virtual modem.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "shell/UnhandledError.h"
#include "tests/support/ModemBench.h"

using modemsim::Options;
using platform::TComFlowControl;

namespace {
TComFlowControl hardware() {
  TComFlowControl f;
  f.OutCTSFlow = true;
  f.ControlRTS = platform::rtsHandshake;
  return f;
}
}  // namespace

Q_DECLARE_METATYPE(platform::TComFlowControl)

class PortSetupTest : public QObject {
  Q_OBJECT
  std::unique_ptr<ModemBench> bench;

 private slots:
  void init() { bench = std::make_unique<ModemBench>(); }
  void cleanup() { bench.reset(); }

  // A port that cannot be opened: the message, START TEST enabled, no worker.
  void openFailure_data() {
    QTest::addColumn<std::string>("argument");
    QTest::addColumn<std::string>("message");
    QTest::newRow("unmapped port") << std::string("com=150#x#y") << std::string("Error Access com 150");
    QTest::newRow("empty port text") << std::string("com=#x#y") << std::string("Error Access com ");
    QTest::newRow("name with a path") << std::string("com=/../4#x#y") << std::string("Error Access com /../4");
  }
  void openFailure() {
    QFETCH(std::string, argument);
    QFETCH(std::string, message);
    bench->plugIn();
    TFRMain form(argument);
    QCoreApplication::processEvents();
    QCOMPARE(textOf(form.sat), message);
    QCOMPARE(textOf(form.sread), std::string());
    QCOMPARE(textOf(form.ssend), std::string());
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(!WindowSeam::workerStarted(form));
    QVERIFY(!WindowSeam::port(form).Connected());
    QCOMPARE(bench->logText(), std::string());  // an open failure is not logged
    QCOMPARE(bench->modem->transcript(), std::string());
  }

  // One device under two names (as a by-id link and the tty itself are):
  // while one window has it open, START TEST by the other name finds it in
  // use, so two checks never talk to one modem at once.
  void oneDeviceTwoNames_data() {
    QTest::addColumn<int>("secondName");  // 0: COM4 again, 1: a link to the tty, 2: a link to the link
    QTest::newRow("the same name") << 0;
    QTest::newRow("a second link to the tty") << 1;
    QTest::newRow("a link to the first link") << 2;
  }
  void oneDeviceTwoNames() {
    QFETCH(int, secondName);
    bench->plugIn();
    const QString second = QString::fromStdString(bench->portPath(5));
    if (secondName == 1) QVERIFY(QFile::link(QString::fromStdString(bench->modem->slavePath()), second));
    if (secondName == 2) QVERIFY(QFile::link(QString::fromStdString(bench->portPath(4)), second));
    auto first = bench->openWindow(4);
    const std::string com = secondName == 0 ? "4" : "5";
    TFRMain other("com=" + com + "#x#y");
    QCoreApplication::processEvents();
    QCOMPARE(textOf(other.sat), "Error Access com " + com);
    QVERIFY(!WindowSeam::port(other).Connected());
    QVERIFY(!WindowSeam::workerStarted(other));
    QVERIFY(WindowSeam::port(*first).Connected());
    QCOMPARE(bench->modem->transcript(), std::string());
  }

  // Baud rate and flow control as START TEST sets them, "0" keeping
  // whatever the port has.
  void settingsApplied() {
    bench->plugIn();
    TFRMain form("");
    const auto start = [&](const char* baud, const char* hands) {
      form.cbaud->setEditText(baud);
      form.chands->setEditText(hands);
      form.Button1Click();
      QVERIFY(form.WaitForSequence(30000));
      QCOMPARE(textOf(form.sat), std::string("SUCCESS\r\n"));
    };
    start("115200", "0");
    QVERIFY(WindowSeam::port(form).FlowControl() == TComFlowControl::designTime());
    QCOMPARE(int(WindowSeam::port(form).BaudRate()), int(platform::br115200));
    start("9600", "1");  // same port, still open: applied at once
    QVERIFY(WindowSeam::port(form).FlowControl() == TComFlowControl());
    QCOMPARE(int(WindowSeam::port(form).BaudRate()), int(platform::br9600));
    start("57600", "0");
    QVERIFY(WindowSeam::port(form).FlowControl() == TComFlowControl());
    start("115200", "2");
    QVERIFY(WindowSeam::port(form).FlowControl() == hardware());
    QVERIFY(WindowSeam::port(form).Connected());
    QCOMPARE(WindowSeam::port(form).Port(), std::string("COM4"));
  }

  // START TEST names another port while one is open, and that one cannot be
  // opened: the general error report, the port closed, no worker.
  void otherPortFailsWhileOpen() {
    bench->plugIn();
    TFRMain form("com=4#x#y");
    QVERIFY(form.WaitForSequence(30000));
    QVERIFY(WindowSeam::port(form).Connected());
    std::vector<std::string> reports;
    const auto previous = setUnhandledErrorReporter([&](const std::string& m) { reports.push_back(m); });
    form.cport->setEditText("150");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    setUnhandledErrorReporter(previous);
    QCoreApplication::processEvents();
    QCOMPARE(reports.size(), size_t(1));
    QVERIFY2(reports[0].find("COM150") != std::string::npos, reports[0].c_str());
    QVERIFY(!WindowSeam::port(form).Connected());
    QVERIFY(form.Button1->isEnabled());
    QCOMPARE(textOf(form.sat) + textOf(form.sread) + textOf(form.ssend), std::string());
    // The next START TEST on the good port works again.
    form.cport->setEditText("4");
    form.Button1Click();
    QVERIFY(form.WaitForSequence(30000));
    QCOMPARE(textOf(form.ssend), std::string("SUCCESS\r\n"));
  }

  // A reply cut into single bytes ends the wait when its last byte arrives.
  void markerOverManyArrivals() {
    Options o;
    o.echo = false;
    o.splitBytes = 1;
    o.splitGapMs = 30;
    bench->plugIn(o);
    auto form = bench->openWindow();
    const TimedReply r = exchange(*form, "AT\r", 5);
    QCOMPARE(r.reply, std::string("\r\nOK\r\n"));
    QVERIFY2(r.ms >= 150 && r.ms < 1000, qPrintable(QString::number(r.ms)));
  }

  // The 80 % mark of the input queue leaves a trace line in Memo1.
  void rx80FullTrace() {
    Options o;
    o.echo = false;
    o.floodBytes = 64 * 1024;
    bench->plugIn(o);
    auto form = bench->openWindow();
    exchange(*form, "AT\r", 2);
    QTRY_VERIFY(textOf(form->Memo1).find("80FULL\r\n") != std::string::npos);
    const std::string memo = textOf(form->Memo1);
    QVERIFY2(memo.rfind("START AT\r", 0) == 0, shown(memo.substr(0, 40)).constData());
  }
};

QTEST_MAIN(PortSetupTest)
#include "test_portsetup.moc"
#include "tests/support/WindowSeam.h"
