// The built program as a separate process, driven over TCP by a scripted partner.
//
// Both copies of the game use the same port (the partner connects back to the port it was
// called on), so the scripted partner needs a port space of its own: it runs in a network
// namespace joined to this one by a veth pair with a /30 from the link-local 169.254.0.0/16 or
// the 192.0.2.0/24 test net, whichever first overlaps no address of this computer.
// The test binary re-executes itself inside the namespace in partner mode:
//
//   ip netns exec <ns> tst_blackbox --peer <program address> <partner address> <port>
//
// Partner mode plays two rounds. Each round: connect to the program as the initiator, accept
// the program's connection back, send the handshake "a" (game name and partner name, bytes
// in Windows-1251 written by hand), read the program's reply, then hang up its outgoing
// connection and wait for the program to close its own, which it does only when it ends the
// session. After that the program shows its modal link-lost warning, which nobody answers
// here. The second round shows that the program still runs its event loop behind that box
// and is ready for a new partner: it connects back and answers again. A program that kept
// counting the first round's connection until the box closed would close the new one as an
// extra connection; a hung or dead program does neither.
//
// Needs root and iproute2; skipped with a message only where no network namespace can be made
// at all. Where one can, a failure to join it to this one fails the test, and so does a
// program that does not answer.
#include "attacks.h"
#include "netns.h"
#include "program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <unistd.h>

using tabla::testsupport::freeProgramPort;
using tabla::testsupport::Namespace;
using tabla::testsupport::programPath;

namespace {

// The handshake, byte by byte. "Тапа", the partner's name "Пир" and the program's stored
// name "Тестер" in Windows-1251.
const QByteArray GameTapa("\xD2\xE0\xEF\xE0");
const QByteArray partnerNameBytes("\xCF\xE8\xF0");
const QByteArray storedNameBytes("\xD2\xE5\xF1\xF2\xE5\xF0");
const QString StoredName = QStringLiteral("Тестер");
const QString partnerName = QStringLiteral("Пир");

// record = 0x10 [0x1A gamename] [0x1B command] [0x1C text] 0x1D
QByteArray handshake(const QByteArray &name)
{
    return QByteArray("\x10\x1A") + GameTapa
        + QByteArray("\x1B"
                     "a"
                     "\x1C")
        + name + QByteArray("\x1D");
}

constexpr int Rounds = 2;

void say(const QByteArray &line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

// Partner mode, in the namespace. Exit code 0 when every step of every round happened.
int runPartner(const QString &programAddress, const QString &partnerAddress, int port)
{
    QTcpServer server;
    if (!server.listen(QHostAddress(partnerAddress), quint16(port))) {
        say("FAIL listen " + server.errorString().toUtf8());
        return 2;
    }
    for (int round = 1; round <= Rounds; ++round) {
        const QByteArray tag = "round " + QByteArray::number(round) + ": ";
        // The program may still be starting: try for a while.
        QTcpSocket out;
        QDeadlineTimer deadline(30000);
        for (;;) {
            out.connectToHost(QHostAddress(programAddress), quint16(port));
            if (out.waitForConnected(2000))
                break;
            out.abort();
            if (deadline.hasExpired()) {
                say("FAIL " + tag + "cannot connect to the program");
                return 3;
            }
            QThread::msleep(200);
        }
        say(tag + "connected");
        // The handshake goes out at once, as the program's own connect sends it.
        out.write(handshake(partnerNameBytes));
        out.waitForBytesWritten(5000);

        // The program either connects back or, when it counts this connection as an extra
        // one, closes it on its next tick. Neither happens in a program that hangs.
        bool rejected = false;
        QDeadlineTimer answer(15000);
        while (!server.hasPendingConnections()) {
            if (server.waitForNewConnection(100))
                break;
            if (out.state() == QAbstractSocket::UnconnectedState || out.waitForDisconnected(100)) {
                rejected = true;
                break;
            }
            if (answer.hasExpired()) {
                say("FAIL " + tag + "the program neither connected back nor closed the connection");
                return 4;
            }
        }
        if (rejected) {
            say(tag + "closed as an extra connection");
            continue;
        }
        QTcpSocket *in = server.nextPendingConnection();
        say(tag + "connected back from " + in->peerAddress().toString().toUtf8());

        QByteArray received;
        while (!received.contains('\x1D')) {
            if (!in->waitForReadyRead(10000)) {
                say("FAIL " + tag + "no reply; got " + received.toHex());
                return 5;
            }
            received += in->readAll();
        }
        const QByteArray reply = received.left(received.indexOf('\x1D') + 1);
        say(tag + "reply " + reply.toHex());
        if (reply != handshake(storedNameBytes)) {
            say("FAIL " + tag + "unexpected reply");
            return 6;
        }

        // Hang up: the program ends the session and closes its own connection to us.
        out.disconnectFromHost();
        if (out.state() != QAbstractSocket::UnconnectedState)
            out.waitForDisconnected(5000);
        if (in->state() != QAbstractSocket::UnconnectedState && !in->waitForDisconnected(10000)) {
            say("FAIL " + tag + "the program kept its connection open");
            return 7;
        }
        say(tag + "the program closed its connection");
        delete in;
    }
    say("DONE");
    return 0;
}

} // namespace

class TestBlackBox : public QObject
{
    Q_OBJECT

private slots:
    void partnerPlaysTwoSessionsAgainstProgram();
    void namespaceThatCannotBeJoinedFailsTheTest();
};

void TestBlackBox::partnerPlaysTwoSessionsAgainstProgram()
{
    const QString program = programPath();
    QVERIFY2(
        QFile::exists(program), qPrintable(QStringLiteral("the program is not built: ") + program));

    // Only a computer that cannot make a network namespace at all skips the test. Once one can
    // be made, a namespace that cannot be joined here fails, as does a program that does not
    // answer.
    Namespace ns;
    TABLA_SET_UP_NAMESPACE(ns);

    // A home of its own: the settings store, the single-instance lock and the runtime
    // directory all live there. The store is filled so no first-start box blocks the start.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    const QString storePath = config + QStringLiteral("/DalveshProducts/Ploven.conf");
    QVERIFY(QDir().mkpath(config + QStringLiteral("/DalveshProducts")));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("run"))));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        QSettings store(storePath, QSettings::IniFormat);
        store.setValue(QStringLiteral("MyName"), StoredName);
        store.setValue(QStringLiteral("NamesCount"), 0);
    }

    const int port = freeProgramPort();
    QVERIFY(port != 0);

    QProcess tabla;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    tabla.setProcessEnvironment(environment);
    tabla.setProcessChannelMode(QProcess::MergedChannels);
    tabla.start(program, { QString::number(port) });
    QVERIFY2(tabla.waitForStarted(10000), qPrintable(tabla.errorString()));

    QProcess partner;
    partner.setProcessChannelMode(QProcess::MergedChannels);
    partner.start(Namespace::ip(),
        { "netns", "exec", ns.name(), QCoreApplication::applicationFilePath(), "--peer",
            ns.programAddress(), ns.partnerAddress(), QString::number(port) });
    QVERIFY2(partner.waitForStarted(10000), qPrintable(partner.errorString()));
    const bool partnerFinished = partner.waitForFinished(120000);
    const QByteArray script = partner.readAll();
    const bool programAlive = tabla.state() == QProcess::Running;

    tabla.kill();
    tabla.waitForFinished(5000);
    const QByteArray programOutput = tabla.readAll();
    if (!partnerFinished) {
        partner.kill();
        partner.waitForFinished(5000);
    }
    const QByteArray report = "partner:\n" + script + "program:\n" + programOutput;

    QVERIFY2(partnerFinished, report.constData());
    QVERIFY2(partner.exitStatus() == QProcess::NormalExit && partner.exitCode() == 0,
        report.constData());
    for (int round = 1; round <= Rounds; ++round) {
        const QByteArray tag = "round " + QByteArray::number(round) + ": ";
        // Second round with the link-lost warning of the first still open: the session end
        // has settled the link before showing the box, so the new partner is not extra.
        QVERIFY2(!script.contains(tag + "closed as an extra connection"), report.constData());
        QVERIFY2(script.contains(tag + "connected back from " + ns.programAddress().toLatin1()),
            report.constData());
        QVERIFY2(script.contains(tag + "reply " + handshake(storedNameBytes).toHex()),
            report.constData());
        QVERIFY2(script.contains(tag + "the program closed its connection"), report.constData());
    }
    QVERIFY2(programAlive, report.constData());

    // The partner went into the address book once, under the address it came from.
    QSettings store(storePath, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("NamesCount")).toInt(), 1);
    QCOMPARE(store.value(QStringLiteral("a1")).toString(), ns.partnerAddress());
    QCOMPARE(store.value(QStringLiteral("n1")).toString(), partnerName);
    QCOMPARE(store.value(QStringLiteral("MyName")).toString(), StoredName);
}

// Regression: every failure to set up the network namespace skipped the test, also where a
// namespace could be made and only joining it to this one failed. The test is run again with
// an ip command that makes namespaces but no veth pair; that run must fail, not skip.
void TestBlackBox::namespaceThatCannotBeJoinedFailsTheTest()
{
    {
        Namespace probe;
        QString problem;
        if (probe.setUp(problem) == Namespace::SetUp::Unavailable)
            QSKIP(qPrintable(QStringLiteral("no network namespace: ") + problem));
    }
    // Next to the test binary rather than in /tmp, which may forbid running programs.
    QTemporaryDir bin(QCoreApplication::applicationDirPath() + QStringLiteral("/fake-ip-XXXXXX"));
    QVERIFY(bin.isValid());
    QFile fakeIp(bin.filePath(QStringLiteral("ip")));
    QVERIFY(fakeIp.open(QIODevice::WriteOnly));
    fakeIp.write("#!/bin/sh\n"
                 "if [ \"$1\" = link ] && [ \"$2\" = add ]; then\n"
                 "    echo 'veth pairs are not supported here' >&2\n"
                 "    exit 2\n"
                 "fi\n"
                 "exec '"
        + Namespace::ip().toUtf8() + "' \"$@\"\n");
    fakeIp.close();
    QVERIFY(fakeIp.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
        bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("partnerPlaysTwoSessionsAgainstProgram") });
    QVERIFY2(run.waitForFinished(60000), "the run with the failing ip did not end");
    const QByteArray output = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() != 0, output.constData());
    QVERIFY2(output.contains("FAIL!  : TestBlackBox::partnerPlaysTwoSessionsAgainstProgram()"),
        output.constData());
    QVERIFY2(output.contains("cannot create a veth pair"), output.constData());
    QVERIFY2(!output.contains("SKIP"), output.constData());
}

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--peer") == 0) {
        QCoreApplication app(argc, argv);
        return runPartner(QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]),
            QByteArray(argv[4]).toInt());
    }
    QApplication app(argc, argv);
    TestBlackBox test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_blackbox.moc"
