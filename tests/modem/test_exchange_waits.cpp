// The no-reply deadline of long exchanges, in simulated time: an empty or
// NUL-led buffer ends a 20 s wait at the end of the tenth whole second
// ahead; any other text keeps it to the end of the twentieth.
#include <QLabel>

#include "tests/support/ModemBench.h"
#include "tests/support/SimulatedTime.h"

using modemsim::Options;
using modemsim::Reply;
using std::chrono::milliseconds;

class ExchangeWaitsTest : public QObject {
  Q_OBJECT

 private slots:
  void noReplyDeadline_data() {
    QTest::addColumn<std::string>("answer");  // empty: the modem stays silent
    QTest::addColumn<int>("endsAtMs");        // the exchange starts at x.500
    QTest::newRow("nothing") << std::string() << 10500;
    QTest::newRow("NUL first") << std::string("\0garbage", 8) << 10500;
    QTest::newRow("plain text") << std::string("garbage") << 20500;
  }
  void noReplyDeadline() {
    QFETCH(std::string, answer);
    QFETCH(int, endsAtMs);
    ModemBench bench;
    Options o;
    o.echo = false;
    o.responder = [answer](const std::string&, int) { return std::optional<Reply>(Reply{answer}); };
    bench.plugIn(o);
    auto form = bench.openWindow();
    SimulatedClock clock(500);
    BackgroundExchange exchange(*form, "AT\r", 20);
    // The answer is in the buffer (the panel shows it) before time moves.
    if (!answer.empty()) QTRY_VERIFY(!form->StatusPanels[2]->text().isEmpty());
    clock.advanceTo(milliseconds(endsAtMs - 1), exchange.finishedTest());
    QVERIFY2(!exchange.finished(), "ended before its deadline");
    clock.advance(milliseconds(1), exchange.finishedTest());
    QVERIFY2(exchange.finished(), "still waiting at its deadline");
    QCOMPARE(shown(exchange.reply()), shown(answer));
  }
};

QTEST_MAIN(ExchangeWaitsTest)
#include "test_exchange_waits.moc"
