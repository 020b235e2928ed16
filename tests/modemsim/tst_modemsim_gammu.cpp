// Gammu, a peer of the field, against the virtual modem in every recorded
// profile: it must identify the device and send a message through it.
#include "Devices.h"
#include "PeerRun.h"
#include "Printable.h"

#include "tests/pdu/pdu_decoder.h"
#include "tools/modemsim/VirtualModem.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace modemsimtest;

namespace {

constexpr int kGammuTimeoutMs = 60000;
const char* const kNumber = "+491701234567";
const char* const kText = "Hello from Gammu";

// The value of a "Name : value" line of gammu's output.
QString field(const QByteArray& out, const QString& name)
{
    const QRegularExpression line("^" + QRegularExpression::escape(name) + "\\s*:\\s*(.*?)\\s*$",
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(out)).captured(1);
}

} // namespace

class GammuTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<modemsim::VirtualModem> modem;
    QString rc;

    // A modem in the profile and a gammurc naming its link.
    void plugIn(const char* profile)
    {
        modemsim::Options options;
        options.profile = profile;
        modem = std::make_unique<modemsim::VirtualModem>(options);
        const QString link = dir.filePath(QString("modem-%1").arg(profile));
        QVERIFY2(modem->start(link.toStdString()), modem->errorText().c_str());
        rc = dir.filePath(QString("gammurc-%1").arg(profile));
        QFile file(rc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[gammu]\ndevice = " + link.toUtf8() + "\nconnection = at115200\n");
    }

    PeerOutcome gammu(const QStringList& arguments)
    {
        return runPeer(QStringLiteral(KALVORAN_GAMMU), QStringList{"-c", rc} + arguments, kGammuTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(QStringLiteral(KALVORAN_GAMMU)).isExecutable(),
                 "gammu is not installed; scripts/deps.sh test installs it");
        QVERIFY(dir.isValid());
    }
    void cleanup() { modem.reset(); }

    void identifies_data()
    {
        QTest::addColumn<QString>("profile");
        for (const Device& d : kDevices)
            QTest::newRow(d.profile) << d.profile;
    }
    void identifies()
    {
        QFETCH(QString, profile);
        const std::string name = profile.toStdString();
        plugIn(name.c_str());
        const PeerOutcome o = gammu({"identify"});
        QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
        // Gammu names the maker its own way ("Wavecom" for "WAVECOM MODEM").
        const QString maker = field(o.out, "Manufacturer");
        QVERIFY2(!maker.isEmpty(), o.out.constData());
        QVERIFY2(QString::fromStdString(firstLine(name, "AT+CGMI")).contains(maker, Qt::CaseInsensitive),
                 o.out.constData());
        QVERIFY2(field(o.out, "Model").contains(QString::fromStdString(firstLine(name, "AT+CGMM")).trimmed()),
                 o.out.constData());
        QCOMPARE(field(o.out, "IMEI"), QString::fromStdString(firstLine(name, "AT+CGSN")));
    }

    void sendsAMessage_data() { identifies_data(); }
    void sendsAMessage()
    {
        QFETCH(QString, profile);
        plugIn(profile.toUtf8().constData());
        const PeerOutcome o = gammu({"sendsms", "TEXT", kNumber, "-text", kText});
        QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
        const std::vector<std::string> bodies = submittedBodies(*modem);
        QCOMPARE(bodies.size(), size_t(1));
        pdutest::SubmitPdu pdu;
        std::string why;
        QVERIFY2(pdutest::DecodeSubmitPdu(bodies[0], pdu, why), why.c_str());
        QCOMPARE(pdu.digits, std::string(kNumber + 1));
        QCOMPARE(pdu.addressType, 0x91);
        QCOMPARE(pdu.codes, std::string(kText)); // letters and blanks are their own GSM codes
        QVERIFY2(modem->transcript().find(bodies[0] + '\x1a') != std::string::npos, "the PDU is in the transcript");
    }
};

QTEST_GUILESS_MAIN(GammuTest)
#include "tst_modemsim_gammu.moc"
