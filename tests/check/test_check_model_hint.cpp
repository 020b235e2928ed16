// The wrong model's hint: the rule over recorded set-up replies and the
// maker's name, and, for every recorded profile and every model of the
// window's box, the replies the profile's dialect gives to that model's own
// set-up commands: the model a hint names must be one whose set-up the
// device takes whole.
#include <QtTest>
#include <string>
#include <vector>

#include "modem/Outcome.h"
#include "modem/WorkerRules.h"
#include "tools/check/report/ModelHint.h"
#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Profile.h"

namespace {

using Replies = std::vector<modem::TSetupReply>;

const char* const kBoxModels[] = {"WAVECOM", "SIEMENS", "NOKCDMA_6235"};
const char* const kProfiles[] = {"WAVECOM", "SIEMENS", "NOKCDMA_6235", "HUAWEI_E1750"};

std::string withoutReturn(std::string command) {
  if (!command.empty() && command.back() == '\r') command.pop_back();
  return command;
}

// The profile's replies to the model's set-up, each as the window receives it.
Replies setupRepliesOf(const std::string& profile, const std::string& model) {
  modemsim::DialectState state = modemsim::startState(false);
  Replies replies;
  for (const modem::SetupCommand& step : modem::setupCommandsFor(model))
    replies.push_back({step.command, modemsim::answerCommand(*modemsim::findProfile(profile), modemsim::Knobs{}, state,
                                                             withoutReturn(step.command))
                                         .bytes});
  return replies;
}

std::string manufacturerOf(const std::string& profile) {
  modemsim::DialectState state = modemsim::startState(false);
  const std::string reply =
      modemsim::answerCommand(*modemsim::findProfile(profile), modemsim::Knobs{}, state, "AT+CGMI").bytes;
  const size_t end = reply.find("\r\n", 2);
  return end == std::string::npos ? std::string() : reply.substr(2, end - 2);
}

bool anyRefused(const Replies& replies) {
  for (const modem::TSetupReply& r : replies)
    if (check::refusesSetup(r.reply)) return true;
  return false;
}

}  // namespace

class TestCheckModelHint : public QObject {
  Q_OBJECT

 private slots:
  void rule_data() {
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("hint");
    const QString huaweiHint("the modem says HUAWEI; modem=NOKCDMA_6235 sends the set-up commands it takes");
    const QString notSupported("\r\nCOMMAND NOT SUPPORT\r\n");
    QTest::newRow("huawei refuses STSF") << "huawei"
                                         << "WAVECOM" << QStringList{"\r\nOK\r\n", notSupported} << huaweiHint;
    QTest::newRow("huawei, unknown model text") << "huawei"
                                                << "E1750" << QStringList{notSupported} << huaweiHint;
    QTest::newRow("an ERROR refuses too") << "SIEMENS"
                                          << "WAVECOM" << QStringList{"\r\nERROR\r\n"}
                                          << "the modem says SIEMENS; modem=SIEMENS sends the set-up commands it takes";
    QTest::newRow("a CME ERROR refuses too")
        << "Nokia"
        << "SIEMENS" << QStringList{"\r\n+CME ERROR: 4\r\n"}
        << "the modem says NOKIA; modem=NOKCDMA_6235 sends the set-up commands it takes";
    QTest::newRow("all taken: no hint") << "huawei"
                                        << "WAVECOM" << QStringList{"\r\nOK\r\n", "\r\nOK\r\n"} << "";
    QTest::newRow("timed out: no refusal seen") << "huawei"
                                                << "WAVECOM" << QStringList{""} << "";
    QTest::newRow("the maker's own model") << "SIEMENS"
                                           << "SIEMENS" << QStringList{"\r\nERROR\r\n"} << "";
    QTest::newRow("a maker not recorded") << "Option N.V."
                                          << "WAVECOM" << QStringList{notSupported} << "";
    QTest::newRow("no identity") << ""
                                 << "WAVECOM" << QStringList{notSupported} << "";
    QTest::newRow("no set-up at all") << "huawei"
                                      << "NOKCDMA_6235" << QStringList{} << "";
    // A wrong port's noise before the refusal: the window keeps only the
    // reply's tail, which still holds it.
    QTest::newRow("a refusal after a megabyte of noise")
        << "huawei"
        << "WAVECOM" << QStringList{QString(1 << 20, QChar('x')) + notSupported} << huaweiHint;
  }
  void rule() {
    QFETCH(QString, manufacturer);
    QFETCH(QString, chosen);
    QFETCH(QStringList, replies);
    Replies setup;
    for (const QString& r : replies) {
      setup.push_back({"AT+STSF=1\r", modem::recordedReply(r.toStdString())});  // as the window records it
      QVERIFY(setup.back().reply.size() <= modem::kRecordedReplyKeeps);
    }
    QTEST(QString::fromStdString(check::modelHint(manufacturer.toStdString(), chosen.toStdString(), setup)), "hint");
  }

  void makers_data() {
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::newRow("huawei") << "huawei"
                            << "NOKCDMA_6235";
    QTest::newRow("HUAWEI TECHNOLOGIES") << "HUAWEI TECHNOLOGIES CO., LTD"
                                         << "NOKCDMA_6235";
    QTest::newRow("Nokia") << "Nokia"
                           << "NOKCDMA_6235";
    QTest::newRow("WAVECOM MODEM") << "WAVECOM MODEM"
                                   << "WAVECOM";
    QTest::newRow("SIEMENS") << "SIEMENS"
                             << "SIEMENS";
    QTest::newRow("SIMCOM") << "SIMCOM_Ltd"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void makers() {
    QFETCH(QString, manufacturer);
    QTEST(QString::fromStdString(check::modelForMaker(manufacturer.toStdString())), "model");
  }

  // Every recorded profile under every model of the box: a hint exactly
  // when the chosen model's set-up met a refusal and the maker's model is
  // another, and the model it names is taken whole by the same device.
  void recordedDevices_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("chosen");
    for (const char* profile : kProfiles)
      for (const char* model : kBoxModels)
        QTest::newRow(qPrintable(QString("%1 as %2").arg(profile, model))) << profile << model;
  }
  void recordedDevices() {
    QFETCH(QString, profile);
    QFETCH(QString, chosen);
    const std::string maker = manufacturerOf(profile.toStdString());
    const std::string fits = check::modelForMaker(maker);
    QVERIFY2(!fits.empty(), maker.c_str());
    QVERIFY2(!anyRefused(setupRepliesOf(profile.toStdString(), fits)), fits.c_str());
    const Replies replies = setupRepliesOf(profile.toStdString(), chosen.toStdString());
    const std::string hint = check::modelHint(maker, chosen.toStdString(), replies);
    QCOMPARE(hint.empty(), !anyRefused(replies) || fits == chosen.toStdString());
    if (!hint.empty()) QVERIFY2(hint.find("modem=" + fits + " ") != std::string::npos, hint.c_str());
  }

  // The recorded E1750 under the default set-up: the hint a rack sees.
  void e1750AsWavecom() {
    QCOMPARE(check::modelHint(manufacturerOf("HUAWEI_E1750"), "WAVECOM", setupRepliesOf("HUAWEI_E1750", "WAVECOM")),
             std::string("the modem says HUAWEI; modem=NOKCDMA_6235 sends the set-up commands it takes"));
  }
};

QTEST_GUILESS_MAIN(TestCheckModelHint)
#include "test_check_model_hint.moc"
