// The no-reply deadline of long exchanges: an empty or NUL-led buffer ends
// a 20 s wait after 10 to 11 s; any other text keeps it to 20 to 21 s.
#include "platform/Clock.h"
#include "tests/support/ModemBench.h"

using modemsim::Options;
using modemsim::Reply;

class ExchangeWaitsTest : public QObject {
  Q_OBJECT

 private slots:
  void noReplyDeadline_data() {
    QTest::addColumn<std::string>("answer");  // empty: the modem stays silent
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("nothing") << std::string() << 10000 << 11000;
    QTest::newRow("NUL first") << std::string("\0garbage", 8) << 10000 << 11000;
    QTest::newRow("plain text") << std::string("garbage") << 20000 << 21000;
  }
  void noReplyDeadline() {
    QFETCH(std::string, answer);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    ModemBench bench;
    Options o;
    o.echo = false;
    o.responder = [answer](const std::string&, int) { return std::optional<Reply>(Reply{answer, 200}); };
    bench.plugIn(o);
    auto form = bench.openWindow();
    const TimedReply r = exchange(*form, "AT\r", 20);
    QCOMPARE(shown(r.reply), shown(answer));
    QVERIFY2(r.ms >= minMs && r.ms <= maxMs + 400, qPrintable(QString::number(r.ms)));
  }
};

QTEST_MAIN(ExchangeWaitsTest)
#include "test_exchange_waits.moc"
