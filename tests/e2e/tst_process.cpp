// The built program as a process: the port from its command line, the single-instance lock
// "Zelvora" (a second copy does not listen) and a killed copy that leaves no lock behind.
//
// The program prints nothing; whether it listens is seen by connecting to 127.0.0.1:port. A
// program that is missing or does not listen fails the test; only a port that something else
// on this computer holds skips a row.
// Every child gets its own HOME, settings directory and temporary directory (where the lock
// lives), so the test neither reads the user's settings nor meets copies run by others.
#include "program.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#ifdef Q_OS_LINUX
#include <unistd.h>
#endif
#include <vector>

using tabla::testsupport::programPath;

namespace {

// Something accepts connections on 127.0.0.1:port within ms.
bool Listened(int port, int ms)
{
    QDeadlineTimer deadline(ms);
    do {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        QDeadlineTimer attempt(200);
        while (probe.state() != QAbstractSocket::ConnectedState
            && probe.state() != QAbstractSocket::UnconnectedState && !attempt.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (probe.state() == QAbstractSocket::ConnectedState) {
            probe.abort();
            return true;
        }
        probe.abort();
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return false;
}

#ifdef Q_OS_LINUX
// Whether process pid holds a socket that listens on port: the kernel's tables name the
// listening sockets' inodes, the process's file descriptors the sockets it holds.
bool listensItself(qint64 pid, int port)
{
    QSet<QByteArray> inodes;
    for (const char *table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            // sl local_address rem_address st ... inode; st 0A is LISTEN
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 10 || fields[3] != "0A")
                continue;
            const QByteArray &local = fields[1];
            bool ok = false;
            if (local.mid(local.lastIndexOf(':') + 1).toInt(&ok, 16) == port && ok)
                inodes.insert("socket:[" + fields[9] + "]");
        }
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd :
        fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256];
        const QByteArray path = fds.filePath(fd).toLocal8Bit();
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n > 0 && inodes.contains(QByteArray(target, int(n))))
            return true;
    }
    return false;
}
#endif

// Nobody on this computer listens on port right now.
bool portFree(int port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, quint16(port));
}

// Ports the tests pick lie in the program's range but below Linux's ephemeral ports (32768 up):
// the connections of the other tests running at the same time take their local ports from
// there, and one of them holding the port a copy is to listen on would fail the test.
constexpr int FirstTestPort = 20000;
constexpr int LastTestPort = 32767;

// A free port in the program's range, for rows that may pick any port; after `after` when given
// (wrapping round), else from a place of this process's own.
int freePortInRange(int after = 0)
{
    const int span = LastTestPort - FirstTestPort + 1;
    int port = after ? after : FirstTestPort + QCoreApplication::applicationPid() % span;
    for (int n = 0; n < 200; ++n) {
        port = FirstTestPort + (port - FirstTestPort + (after ? 1 : 97)) % span;
        if (portFree(port))
            return port;
    }
    return 0;
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_children;

    QProcess *start(const QStringList &arguments)
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("TMPDIR"), m_home.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(programPath(), arguments);
        QProcess *raw = child.get();
        m_children.push_back(std::move(child));
        return raw;
    }

    void killAll()
    {
        for (auto &child : m_children) {
            if (child->state() != QProcess::NotRunning) {
                child->kill();
                QTRY_VERIFY_WITH_TIMEOUT(child->state() == QProcess::NotRunning, 5000);
            }
        }
        m_children.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("config")));
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("tmp")));
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The program is built by the same build as this test: a missing one is a fault.
        QVERIFY2(QFileInfo(programPath()).isExecutable(),
            qPrintable(QStringLiteral("the program is not built at %1").arg(programPath())));
        // Does the program set up the link at all? It must listen on a port it is given; a
        // program that does not is broken, and every test below would fail for that reason.
        // Another test may take the same free port meanwhile: a listener counts only when it is
        // the program's own (where the system tells), and the check is then made again on
        // another port.
        int port = 0;
        bool listens = false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = freePortInRange(port);
            QVERIFY(port);
            QProcess *child = start({ QString::number(port) });
            listens = Listened(port, 15000);
#ifdef Q_OS_LINUX
            const bool someoneElse = listens && !listensItself(child->processId(), port);
#else
            const bool someoneElse = false;
            Q_UNUSED(child);
#endif
            killAll();
            if (!someoneElse)
                break;
            listens = false;
        }
        QVERIFY2(listens,
            qPrintable(QStringLiteral("the program does not listen on port %1 of its command line")
                           .arg(port)));
    }

    void cleanup()
    {
        killAll();
    }

    void portFromCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("port");
        QTest::newRow("20000") << QStringList { "20000" } << 20000;
        QTest::newRow("60000") << QStringList { "60000" } << 60000;
        QTest::newRow("19999") << QStringList { "19999" } << 40000;
        QTest::newRow("60001") << QStringList { "60001" } << 40000;
        QTest::newRow("a word") << QStringList { "порт" } << 40000;
        QTest::newRow("none") << QStringList {} << 40000;
    }
    void portFromCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, port);
        if (!portFree(port))
            QSKIP(qPrintable(QStringLiteral("port %1 is in use on this computer").arg(port)));
        for (const QString &a : arguments) {
            const int asked = a.toInt();
            if (asked != port && asked > 0 && asked <= 65535 && !portFree(asked))
                QSKIP(qPrintable(QStringLiteral("port %1 is in use on this computer").arg(asked)));
        }
        QProcess *child = start(arguments);
        QVERIFY2(Listened(port, 15000), qPrintable(QStringLiteral("nothing on port %1").arg(port)));
        // The refused port stays unused (it is free, so the program would have got it).
        for (const QString &a : arguments) {
            const int asked = a.toInt();
            if (asked != port && asked > 1024 && asked <= 65535)
                QVERIFY2(!Listened(asked, 300), "the program listens on a port out of its range");
        }
        QCOMPARE(child->state(), QProcess::Running);
    }

    // The second copy on a computer does not listen; once the first copy is killed, the next
    // copy is the first again and listens.
    void secondCopyAndKilledFirstCopy()
    {
        const int firstPort = freePortInRange();
        QVERIFY(firstPort);
        QProcess *first = start({ QString::number(firstPort) });
        QVERIFY(Listened(firstPort, 15000));

        const int secondPort = freePortInRange(firstPort);
        QVERIFY(secondPort);
        QProcess *second = start({ QString::number(secondPort) });
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::Running, 5000);
        QVERIFY2(!Listened(secondPort, 3000), "the second copy listens");
        QCOMPARE(second->state(), QProcess::Running);
        second->kill();
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 5000);

        // The first copy dies without any clean-up.
        first->kill();
        QTRY_VERIFY_WITH_TIMEOUT(first->state() == QProcess::NotRunning, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(portFree(secondPort), 5000);
        start({ QString::number(secondPort) });
        QVERIFY2(Listened(secondPort, 15000), "the lock of the killed copy stopped the next one");
    }

    // Regression: a program that did not listen made this test skip itself, so a broken
    // listener went unnoticed. This test run again against a stand-in that starts and runs
    // but never listens (sleep, given the port as its number of seconds) must fail.
    void programThatDoesNotListenFailsTheTest()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no sleep command to stand in for the program");
#endif
        const QString standIn = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY2(!standIn.isEmpty(), "no sleep command to stand in for the program");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TABLA_PROGRAM"), standIn);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // One ordinary test function: the set-up check decides before it runs.
        run.start(QCoreApplication::applicationFilePath(), { "portFromCommandLine:none" });
        QTRY_VERIFY_WITH_TIMEOUT(run.state() == QProcess::NotRunning, 60000);
        const QByteArray output = run.readAll();
        QVERIFY2(
            run.exitStatus() == QProcess::NormalExit && run.exitCode() != 0, output.constData());
        QVERIFY2(output.contains("FAIL!  : TestProcess::initTestCase()"), output.constData());
        QVERIFY2(!output.contains("SKIP"), output.constData());
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
