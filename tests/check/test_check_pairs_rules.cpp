// The pure rules of the modem-to-modem proofs: --pair's A:B[=NUMBER], the links of
// a ring and of given pairs over the run's ports, and how one end's
// findings read and which end they blame.
#include <QtTest>
#include <string>
#include <vector>

#include "tools/check/options/Pairs.h"
#include "tools/check/replies/PairProof.h"

using namespace check;

// The pair rules are tested as plain functions on values, with no modem or port involved.
class PairsRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // The refusal column why is a fragment of the error, not its whole text. Counting by the rows,
  // NUMBER needs at least 7 digits, not counting a leading 0. "08123456" passes with 7 after the
  // 0. "0812345" has only 6 after it and is refused, and "+628123" has 6 digits in all.
  void pairOptions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("from");  // empty: refused
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("why");  // a part of the refusal
    // Without =NUMBER the number stays empty.
    QTest::newRow("ports") << "3:4"
                           << "3"
                           << "4"
                           << ""
                           << "";
    QTest::newRow("with number") << "3:4=+6281234567"
                                 << "3"
                                 << "4"
                                 << "+6281234567"
                                 << "";
    QTest::newRow("national, 7 digits") << "12:9=08123456"
                                        << "12"
                                        << "9"
                                        << "08123456"
                                        << "";
    QTest::newRow("six digits after the 0") << "3:4=0812345"
                                            << ""
                                            << ""
                                            << ""
                                            << "has fewer than 7 digits";
    QTest::newRow("emergency") << "3:4=112"
                               << ""
                               << ""
                               << ""
                               << "has fewer than 7 digits";
    QTest::newRow("plus and six") << "3:4=+628123"
                                  << ""
                                  << ""
                                  << ""
                                  << "has fewer than 7 digits";
    // A letter anywhere in NUMBER, or nothing after the =, is refused with the same wording.
    QTest::newRow("letters") << "3:4=0812abc567"
                             << ""
                             << ""
                             << ""
                             << "NUMBER takes digits";
    QTest::newRow("empty number") << "3:4="
                                  << ""
                                  << ""
                                  << ""
                                  << "NUMBER takes digits";
    // A port paired with itself is refused and pointed to --loopback instead.
    QTest::newRow("itself") << "3:3"
                            << ""
                            << ""
                            << ""
                            << "is --loopback";
    QTest::newRow("no colon") << "34"
                              << ""
                              << ""
                              << ""
                              << "--pair takes A:B[=NUMBER]";
    // Port texts with a leading zero, or as high as 10000, are refused with the general usage
    // message.
    QTest::newRow("leading zero") << "03:4"
                                  << ""
                                  << ""
                                  << ""
                                  << "--pair takes A:B[=NUMBER]";
    QTest::newRow("port too high") << "3:10000"
                                   << ""
                                   << ""
                                   << ""
                                   << "--pair takes A:B[=NUMBER]";
  }
  // An empty from column means the option must be refused. Then only the error's fragment is
  // checked, and the function returns before the parsed fields are read.
  void pairOptions() {
    QFETCH(QString, text);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, number);
    QFETCH(QString, why);
    std::string error;
    const auto pair = parsePairOption(text.toStdString(), error);
    QCOMPARE(pair.has_value(), !from.isEmpty());
    if (!pair) {
      QVERIFY2(QString::fromStdString(error).contains(why), error.c_str());
      return;
    }
    QCOMPARE(QString::fromStdString(pair->from), from);
    QCOMPARE(QString::fromStdString(pair->to), to);
    QCOMPARE(QString::fromStdString(pair->number), number);
  }

  // Links are by place in the --ports list, not by port text: in "two pairs", 3:4 is 0>1 and 5:3
  // is 2>0, kept in the order the pairs were given. A ring links each place to the next and the
  // last place back to place 0.
  void links_data() {
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QStringList>("pairs");  // "ring" or A:B
    QTest::addColumn<QString>("links");      // "from>to" by place, blank-separated
    QTest::addColumn<QString>("why");
    QTest::newRow("ring of four") << QStringList{"1", "2", "3", "4"} << QStringList{"ring"} << "0>1 1>2 2>3 3>0"
                                  << "";
    QTest::newRow("ring of two") << QStringList{"7", "9"} << QStringList{"ring"} << "0>1 1>0"
                                 << "";
    // A ring needs two ports; a refusal leaves the link list empty, which the empty links column
    // checks.
    QTest::newRow("ring of one") << QStringList{"7"} << QStringList{"ring"} << ""
                                 << "at least two ports";
    QTest::newRow("two pairs") << QStringList{"3", "4", "5"} << QStringList{"3:4", "5:3"} << "0>1 2>0"
                               << "";
    QTest::newRow("not in the list") << QStringList{"3", "4"} << QStringList{"3:8"} << ""
                                     << "names port 8, which --ports does not list";
    // Each port may send in one pair only and receive in one pair only, though one port may do
    // both, as 3 does in "two pairs".
    QTest::newRow("sends twice") << QStringList{"3", "4", "5"} << QStringList{"3:4", "3:5"} << ""
                                 << "port 3 sends in another pair";
    QTest::newRow("receives twice") << QStringList{"3", "4", "5"} << QStringList{"3:4", "5:4"} << ""
                                    << "port 4 receives in another pair";
  }
  // Each A:B becomes a PairOption with an empty number, and with "ring" no options are passed at
  // all. When links come back, pairRoles gives one role per place. Every link must then show at
  // both ends: the sender's role points to the receiver, and the receiver's role points back to
  // the sender.
  void links() {
    QFETCH(QStringList, ports);
    QFETCH(QStringList, pairs);
    QFETCH(QString, links);
    QFETCH(QString, why);
    std::vector<std::string> portTexts;
    for (const QString& port : ports) portTexts.push_back(port.toStdString());
    std::vector<PairOption> options;
    const bool ring = pairs == QStringList{"ring"};
    for (const QString& pair : pairs)
      if (!ring) options.push_back({pair.section(':', 0, 0).toStdString(), pair.section(':', 1, 1).toStdString(), ""});
    std::string error;
    const std::vector<PairLink> got = pairLinks(portTexts, options, ring, error);
    QStringList shown;
    // link.from and link.to are places, printed as numbers.
    for (const PairLink& link : got) shown << QString("%1>%2").arg(link.from).arg(link.to);
    QCOMPARE(shown.join(' '), links);
    // Rows without a why must yield no error; the others must name it.
    QVERIFY2(why.isEmpty() ? error.empty() : QString::fromStdString(error).contains(why), error.c_str());
    if (!got.empty()) {
      const std::vector<PairRole> roles = pairRoles(portTexts.size(), got);
      for (const PairLink& link : got) {
        QCOMPARE(roles[link.from].sends->to, link.to);
        QCOMPARE(roles[link.to].receives->from, link.from);
      }
    }
  }

  // Which end a finding blames, and the reason it gives.
  void arrivals_data() {
    QTest::addColumn<bool>("partnerSent");
    QTest::addColumn<bool>("arrived");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("storeFull");
    QTest::addColumn<QString>("routing");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("line");  // the first text line
    QTest::addColumn<QString>("reason");
    // The first text line carries the arrivalMs of 640, the one part and the token that arrivals
    // sets.
    QTest::newRow("proved") << true << true << true << false << "2,1,0,0,0" << false
                            << "Pair in: OK from port 3, announced in 640 ms, 1 part, token KLVAAAAAAAAAA"
                            << "";
    // The store text "SM 20/20" that arrivals sets is quoted in the reason.
    QTest::newRow("store full") << true << false << false << true << "2,1,0,0,0" << true
                                << "Pair in: FAILED from port 3"
                                << "the receiving store SM 20/20 is full: the network's new messages are refused";
    // It arrived, found by listing, but was never announced, and this end is still blamed.
    QTest::newRow("never announced") << true << true << false << false << "2,1,0,0,0" << true
                                     << "Pair in: FAILED from port 3"
                                     << "stored without a word: no +CMTI announced it";
    // The 20 s in the reason is waitSeconds.
    QTest::newRow("nothing came") << true << false << false << false << "2,1,0,0,0" << true
                                  << "Pair in: FAILED from port 3"
                                  << "nothing arrived within 20 s";
    // With no routing the reason adds the AT+CNMI clause, matched here as a fragment inside the
    // reason.
    QTest::newRow("no routing took") << true << false << false << false << "" << true << "Pair in: FAILED from port 3"
                                     << "and the modem took no AT+CNMI that announces";
    // When the partner sent nothing this end is not blamed and gives no reason, even with its
    // store full.
    QTest::newRow("the sender failed: not this end") << false << false << false << true << "2,1,0,0,0" << false
                                                     << "Pair in: not proved from port 3 (it sent nothing)"
                                                     << "";
  }
  // way is derived from announced, so it matches each row.
  void arrivals() {
    QFETCH(bool, partnerSent);
    QFETCH(bool, arrived);
    QFETCH(bool, announced);
    QFETCH(bool, storeFull);
    QFETCH(QString, routing);
    QFETCH(bool, failed);
    QFETCH(QString, line);
    QFETCH(QString, reason);
    PairArrival a;
    a.fromPort = "3";
    a.token = "KLVAAAAAAAAAA";
    a.waitSeconds = 20;
    a.routing = routing.toStdString();
    a.store = "SM 20/20";
    a.storeFull = storeFull;
    a.partnerSent = partnerSent;
    a.arrived = arrived;
    a.announced = announced;
    a.way = announced ? "announced" : "listed";
    a.parts = 1;
    a.arrivalMs = 640;
    QCOMPARE(pairArrivalFailed(a), failed);
    const QString text = QString::fromStdString(pairArrivalText(a));
    QCOMPARE(text.section('\n', 0, 0), line);
    // The reason must contain the row's fragment. The next check ties an empty row to an empty
    // reason, so rows without a reason cannot pass on just any text.
    QVERIFY2(QString::fromStdString(arrivalReason(a)).startsWith(reason) ||
                 QString::fromStdString(arrivalReason(a)).contains(reason),
             qPrintable(QString::fromStdString(arrivalReason(a))));
    QCOMPARE(reason.isEmpty(), arrivalReason(a).empty());
    const QString json = QString::fromStdString(pairArrivalJson(a));
    // The JSON is matched as text, so pairArrivalJson must write "failed" with one space after the
    // colon.
    QVERIFY2(json.contains(QString("\"failed\": %1").arg(failed ? "true" : "false")), qPrintable(json));
  }

  // The sender is blamed only when it was to send and did not.
  void sends() {
    // partnerReady is never set on sent, yet its JSON reads true; it is false only where notTried
    // sets it.
    PairSend sent;
    sent.toPort = "5";
    sent.number = "+6285550005";
    sent.token = "KLVBBBBBBBBBB";
    sent.sent = true;
    sent.reference = 3;
    sent.sendMs = 812;
    QVERIFY(!pairSendFailed(sent));
    QCOMPARE(pairSendText(sent),
             std::string("Pair out: OK to port 5 (+6285550005), reference 3, sent in 812 ms, token KLVBBBBBBBBBB\n"));
    // The exact JSON fixes the field order and spacing: sendMs is written as durationMs, and an
    // empty reason as null.
    QCOMPARE(pairSendJson(sent),
             std::string("{\"to\": \"5\", \"number\": \"+6285550005\", \"token\": \"KLVBBBBBBBBBB\", \"partnerReady\": "
                         "true, \"sent\": true, \"reference\": 3, \"durationMs\": 812, \"reason\": null}"));
    // The copy keeps reference 3 and 812 ms, yet the failed send's text shows neither, only the
    // target and a second line with the reason.
    PairSend refused = sent;
    refused.sent = false;
    refused.reason = "the message to +6285550005 was not sent: +CMS ERROR: 38";
    QVERIFY(pairSendFailed(refused));
    QCOMPARE(pairSendText(refused),
             std::string("Pair out: FAILED to port 5 (+6285550005)\nPair out reason: the message "
                         "to +6285550005 was not sent: +CMS ERROR: 38\n"));
    // Not tried because the partner cannot receive, which is not this end's failure even though it
    // never sent.
    PairSend notTried;
    notTried.toPort = "5";
    notTried.partnerReady = false;
    notTried.reason = "port 5 ended its check without the pair (exit code 1)";
    QVERIFY(!pairSendFailed(notTried));
    // Only the first line is checked, as a prefix, so whatever follows it is not constrained.
    QVERIFY(pairSendText(notTried).rfind("Pair out: not tried to port 5 (it cannot receive)\n", 0) == 0);
  }
};

QTEST_GUILESS_MAIN(PairsRulesTest)
#include "test_check_pairs_rules.moc"
