// The peer link over real TCP connections on 127.0.0.1: start-up, the handshake in both
// orders of connection opening, whole games, link faults and hostile bytes.
#include "enginepair.h"
#include "fakepartner.h"
#include "netcopies.h"
#include "ui/linktexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

const QString Tabla = GameNames[2]; // "Обикновенна табла"

// Closes a socket the way a crashed program's connection ends: with a reset, not a FIN.
void abortWithReset(QTcpSocket *socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        const linger l { 1, 0 };
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    socket->abort();
}

int SocketOption(QTcpSocket *socket, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(socket->socketDescriptor()), level, name, &value, &size) != 0)
        return -1;
    return value;
}

// Makes the system's buffers of a connection small, so that a test fills them quickly.
void ShrinkBuffer(QTcpSocket *socket, int name)
{
    const int size = 4096;
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, name, &size, sizeof size);
}

// A listener whose accept queue is full: the system leaves further connects to it hanging
// (their SYN is not answered) until the queue has room again (resumeAccepting).
bool Jam(QTcpServer &gate, int port, std::vector<std::unique_ptr<QTcpSocket>> &fillers)
{
    gate.setListenBacklogSize(0);
    if (!gate.listen(QHostAddress::AnyIPv4, quint16(port)))
        return false;
    gate.pauseAccepting();
    for (int i = 0; i < 8; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, quint16(port));
        const bool opened
            = waitFor([&] { return s->state() == QAbstractSocket::ConnectedState; }, 300);
        fillers.push_back(std::move(s));
        if (!opened)
            return true;
    }
    return false;
}

// Counts the questions for a proxy that the sockets of this process ask, and answers "none".
class CountingProxyFactory : public QNetworkProxyFactory
{
public:
    QStringList queries;
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        queries << QStringLiteral("type %1 local port %2 peer %3:%4")
                       .arg(int(query.queryType()))
                       .arg(query.localPort())
                       .arg(query.peerHostName())
                       .arg(query.peerPort());
        return { QNetworkProxy(QNetworkProxy::NoProxy) };
    }
};

// The game as the link sees it, without an engine: it records what the link asks.
struct FakeGame : LinkPort
{
    bool initiator = false;
    bool running = false;
    int sessionEndRequests = 0;
    int closedSessions = 0;

    bool isInitiator() const override { return initiator; }
    void setInitiator(bool on) override { initiator = on; }
    bool sessionRunning() const override { return running; }
    void requestSessionEnd() override { ++sessionEndRequests; }
    void requestCloseExtraIncoming() override { }
    void receiveRecord(const Record &) override { }
    void startHandshake(const QString &, const QString &) override { }
    void closeSession() override
    {
        running = false;
        ++closedSessions;
    }
    void showLinkOpen(bool) override { }
    QString partnerFault() const override { return {}; }
};

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    // Start-up ----------------------------------------------------------------------------

    void portFromCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("port");
        QTest::newRow("no argument") << QStringList { "tabla" } << 40000;
        QTest::newRow("lowest port") << QStringList { "tabla", "20000" } << 20000;
        QTest::newRow("highest port") << QStringList { "tabla", "60000" } << 60000;
        QTest::newRow("one below") << QStringList { "tabla", "19999" } << 40000;
        QTest::newRow("one above") << QStringList { "tabla", "60001" } << 40000;
        QTest::newRow("a word") << QStringList { "tabla", "порт" } << 40000;
        QTest::newRow("inside the range") << QStringList { "tabla", "31234" } << 31234;
        QTest::newRow("only the first argument counts")
            << QStringList { "tabla", "abc", "30000" } << 40000;
    }
    void portFromCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, port);
        QCOMPARE(Connection::portFromArguments(arguments), port);
        Engine engine;
        Connection link(engine);
        link.start(port, false);
        QCOMPARE(link.listenPort(), port);
        QCOMPARE(link.serverPort(), port);
        QCOMPARE(link.clientPort(), port);
    }

    void instanceLock()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Engine e1, e2, e3;
        auto first = std::make_unique<Connection>(e1);
        QVERIFY2(!first->takeInstanceLock(dir.path()), "the first copy found another");
        Connection second(e2);
        QVERIFY2(second.takeInstanceLock(dir.path()), "the second copy did not see the first");
        first.reset(); // the first copy ends
        Connection third(e3);
        QVERIFY2(!third.takeInstanceLock(dir.path()), "the lock outlived the copy that held it");
    }

    // The lock lived in the temporary folder that all users share, so another user's copy
    // made this one a second copy that did not listen.
    void anotherUsersCopyIsNoSecondCopy()
    {
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });
        QTemporaryDir runtimeA, runtimeB; // each user's own runtime directory (mode 0700)
        QVERIFY(runtimeA.isValid() && runtimeB.isValid());
        // Two users cannot listen on one port: each has its own.
        const int base = freeBasePort();
        QVERIFY(base);

        qputenv("XDG_RUNTIME_DIR", runtimeA.path().toLocal8Bit());
        QCOMPARE(Connection::instanceLockDirectory(), runtimeA.path());
        NetCopy userA(QStringLiteral("Ана"));
        const bool secondA = userA.link.takeInstanceLock();
        QVERIFY(QFile::exists(runtimeA.filePath(QStringLiteral("Zelvora.lock"))));

        qputenv("XDG_RUNTIME_DIR", runtimeB.path().toLocal8Bit());
        NetCopy userB(QStringLiteral("Борис"));
        const bool secondB = userB.link.takeInstanceLock();
        NetCopy userBAgain(QStringLiteral("Борис"));
        QVERIFY2(userBAgain.link.takeInstanceLock(), "the same user's second copy is one");

        QVERIFY2(!secondA, "user A's copy is a second copy");
        QVERIFY2(!secondB, "user B's copy was taken for a second copy of user A's");
        userA.link.start(base - Connection::TwoOnCompShift, secondA);
        userB.link.start(base + Connection::TwoOnCompShift, secondB);
        for (NetCopy *c : { &userA, &userB }) {
            c->link.startListening();
            QVERIFY(c->link.isListening());
            QCOMPARE(shownLink(c->link.view()).portLabel,
                QStringLiteral("Порт %1").arg(c->link.listenPort()));
            QVERIFY(c->ui.warnings.isEmpty());
        }
    }

    void lockDirectoryIsNeverOneOthersCanWriteTo()
    {
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
            qputenv("XDG_CACHE_HOME", savedCache);
        });
        QTemporaryDir shared, cache;
        QVERIFY(shared.isValid() && cache.isValid());
        // A runtime directory that others may write to is not used as it is: either it is
        // made private first, or the lock goes to the user's cache.
        QVERIFY(QFile::setPermissions(shared.path(), QFile::Permissions(0x7777)));
        qputenv("XDG_RUNTIME_DIR", shared.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
        const QString dir = Connection::instanceLockDirectory();
        QVERIFY2(dir != QDir::tempPath(), qPrintable(dir));
        const QFileInfo info(dir);
        QVERIFY2(info.isDir(), qPrintable(dir));
        QVERIFY2(!(info.permissions() & (QFile::WriteGroup | QFile::WriteOther)), qPrintable(dir));
    }

    void staleLockOfKilledCopyIsTakenOver()
    {
        // What a copy killed without any clean-up leaves behind: a lock file naming a
        // process that no longer runs.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("Zelvora.lock")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(0x3ffffe) + '\n'
            + QCoreApplication::applicationName().toUtf8() + '\n'
            + QSysInfo::machineHostName().toUtf8() + '\n');
        file.close();
        Engine engine;
        Connection link(engine);
        QVERIFY2(!link.takeInstanceLock(dir.path()), "a dead copy's lock stopped the start");
    }

    void secondInstanceDoesNotListen()
    {
        const int base = freeBasePort();
        QVERIFY(base);
        NetCopy first(QStringLiteral("Ана"));
        NetCopy second(QStringLiteral("Борис"));
        first.link.start(base, false);
        second.link.start(base, true);
        first.link.startListening();
        second.link.startListening();
        QVERIFY(first.link.isListening());
        QCOMPARE(first.link.serverSocket()->serverPort(), quint16(base));
        QVERIFY(!second.link.isListening());
        // The label tells the truth: the second copy does not listen.
        QCOMPARE(shownLink(second.link.view()).portLabel, LinkTexts::NotListeningText);
        QCOMPARE(shownLink(first.link.view()).portLabel, QStringLiteral("Порт %1").arg(base));
        QVERIFY(first.ui.warnings.isEmpty());
        QVERIFY(second.ui.warnings.isEmpty());
    }

    void portInUseIsReportedAndTheCopyRunsOn()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
        NetCopy copy(QStringLiteral("Ана"));
        copy.link.start(other.serverPort(), false);
        copy.link.startListening();
        QVERIFY(!copy.link.isListening());
        QCOMPARE(copy.ui.warnings.size(), 1);
        QVERIFY(!copy.ui.warnings[0].isEmpty());
        // The socket layer's reason, with the port and what to do.
        QCOMPARE(copy.ui.warnings[0],
            LinkTexts::PortUnusableText.arg(other.serverPort())
                .arg(copy.link.serverSocket()->errorString()));
        QCOMPARE(shownLink(copy.link.view()).portLabel, LinkTexts::NotListeningText);
        // It can still connect out.
        copy.ui.ip = QStringLiteral("127.0.0.1");
        copy.link.toggleConnection();
        QVERIFY(copy.link.gameSocketActive());
    }

    void twoCopiesShiftTheirPorts()
    {
        const int base = freeBasePort();
        QVERIFY(base);
        NetCopy first(QStringLiteral("Ана"));
        NetCopy second(QStringLiteral("Борис"));
        first.link.start(base, false);
        second.link.start(base, true);
        first.link.startListening();
        second.link.startListening();

        QVERIFY(first.link.setTwoOnComp(true));
        QVERIFY(second.link.setTwoOnComp(true));
        QCOMPARE(first.link.serverPort(), base - 5000);
        QCOMPARE(first.link.clientPort(), base + 5000);
        QCOMPARE(second.link.serverPort(), base + 5000);
        QCOMPARE(second.link.clientPort(), base - 5000);
        QCOMPARE(first.link.serverSocket()->serverPort(), quint16(base - 5000));
        QCOMPARE(second.link.serverSocket()->serverPort(), quint16(base + 5000));
        QCOMPARE(
            shownLink(first.link.view()).portLabel, QStringLiteral("Порт %1").arg(base - 5000));
        QCOMPARE(
            shownLink(second.link.view()).portLabel, QStringLiteral("Порт %1").arg(base + 5000));

        // Released: back to the base port; the second copy then cannot listen there.
        QVERIFY(first.link.setTwoOnComp(false));
        QVERIFY(second.link.setTwoOnComp(false));
        QCOMPARE(first.link.serverSocket()->serverPort(), quint16(base));
        QCOMPARE(second.link.clientPort(), base);
        QVERIFY(!second.link.isListening());
        QCOMPARE(second.ui.warnings.size(), 1);
        QVERIFY(first.ui.warnings.isEmpty());
    }

    // The handshake -------------------------------------------------------------------------

    void handshakeOverRealSockets()
    {
        NetPair pair;
        QVERIFY(pair.start());
        NetCopy &a = pair.a();
        NetCopy &b = pair.b();
        a.ui.game = GameNames[4]; // "Тапа"
        a.link.toggleConnection();
        QVERIFY(a.engine.link().initiator);
        QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::DisconnectCaptionText);
        QVERIFY(!a.link.view().connectEnabled);
        QVERIFY(!a.ui.twoOnCompEnabled);
        QVERIFY(waitFor([&] { return a.engine.sessionActive() && b.engine.sessionActive(); }));

        for (NetCopy *c : { &a, &b }) {
            QCOMPARE(c->engine.gameName(), toWire(GameNames[4]));
            QCOMPARE(c->engine.gameMode(), GameMode::Tapa);
            QCOMPARE(shownLink(c->link.view()).connectCaption, LinkTexts::DisconnectCaptionText);
            QVERIFY(c->link.view().connectEnabled);
            QCOMPARE(c->engine.view().readyColor, ReadyColor::Red);
            QCOMPARE(c->link.view().myIp, QStringLiteral("127.0.0.1"));
            QCOMPARE(c->ui.hides, 1);
            QVERIFY(c->ui.warnings.isEmpty());
            QVERIFY(!c->ui.twoOnCompEnabled);
            QVERIFY(!c->link.twoOnCompEnabled());
            QCOMPARE(c->link.incomingCount(), 1);
        }
        QCOMPARE(a.engine.partnerName(), toWire(QStringLiteral("Борис")));
        QCOMPARE(b.engine.partnerName(), toWire(QStringLiteral("Ана")));
        QVERIFY(!b.engine.link().initiator);
        using Entry = std::pair<QString, QString>;
        QCOMPARE(a.ui.remembered, (std::vector<Entry> { { "127.0.0.1", "Борис" } }));
        QCOMPARE(b.ui.remembered, (std::vector<Entry> { { "127.0.0.1", "Ана" } }));
        // The handshake and its answer, nothing else.
        QCOMPARE(b.received.size(), size_t(1));
        QCOMPARE(a.received.size(), size_t(1));
        QCOMPARE(a.received[0].text, toWire(QStringLiteral("Борис")));
        QCOMPARE(a.received[0].gameName, toWire(GameNames[4]));

        // The switch cannot move the ports of the open connection.
        const int client = a.link.clientPort();
        QVERIFY(!a.link.setTwoOnComp(false));
        QCOMPARE(a.link.clientPort(), client);
        QVERIFY(a.link.isListening());
    }

    // The partner is reached directly: no socket of the link waits for the system's proxy
    // settings (a listening socket would ask; a connection to a loopback address never does).
    void proxySettingsAreNeverAsked()
    {
        NetPair pair;
        // The test's own probes for free ports ask; they come first.
        QVERIFY(pair.pickPorts());
        auto *factory = new CountingProxyFactory;
        QNetworkProxyFactory::setApplicationProxyFactory(factory); // takes it over
        const auto restore
            = qScopeGuard([] { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); });
        QVERIFY(pair.startCopy(pair.a(), false));
        QVERIFY(pair.startCopy(pair.b(), true));
        QVERIFY(pair.connect(Tabla));
        QVERIFY2(
            factory->queries.isEmpty(), qPrintable(factory->queries.join(QStringLiteral("; "))));
    }

    // The partner connects back only once the initiator's connection has said who it is (its
    // handshake), and answers there.
    void connectionBackWaitsForTheHandshake()
    {
        const int base = freeBasePort();
        QVERIFY(base);
        NetCopy b(QStringLiteral("Борис"), true);
        QVERIFY(b.startTwoOnComp(base, true));
        FakePartner initiator;
        QVERIFY(initiator.listen(base - Connection::TwoOnCompShift));
        QVERIFY(initiator.connectTo(base + Connection::TwoOnCompShift));
        QVERIFY(waitFor([&] { return b.link.incomingConnections() == 1; }));
        QTest::qWait(300);
        QVERIFY(!b.link.gameSocketActive());
        QVERIFY(!initiator.in);
        QCOMPARE(b.link.incomingCount(), 0);
        QVERIFY(!b.engine.sessionActive());

        initiator.send(makeRecord("a", QStringLiteral("Ана"), GameNames[3]));
        QVERIFY(waitFor([&] { return b.engine.sessionActive() && !initiator.records.empty(); }));
        QCOMPARE(initiator.records[0].command, QByteArray("a"));
        QCOMPARE(initiator.records[0].text, toWire(QStringLiteral("Борис")));
        QCOMPARE(initiator.records[0].gameName, toWire(GameNames[3]));
        QCOMPARE(b.engine.gameMode(), GameMode::Gulbara);
        using Entry = std::pair<QString, QString>;
        QCOMPARE(b.ui.remembered, (std::vector<Entry> { { "127.0.0.1", "Ана" } }));
    }

    // The initiator's handshake arrives while the partner's connection back is still being
    // opened: the answer goes out once it has opened, and is not lost.
    void handshakeBeforePartnerConnectedBack()
    {
        const int base = freeBasePort();
        QVERIFY(base);
        NetCopy b(QStringLiteral("Борис"), true);
        QVERIFY(b.startTwoOnComp(base, true));

        // The initiator's listener takes no connection for now: its accept queue is filled,
        // so the system holds the partner's connect back (the handshake of the connection
        // is not answered until the queue has room).
        const int gatePort = base - Connection::TwoOnCompShift;
        QTcpServer gate;
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        QVERIFY(Jam(gate, gatePort, fillers));

        FakePartner initiator;
        QVERIFY(initiator.connectTo(base + Connection::TwoOnCompShift));
        // The handshake brings the connection back.
        initiator.send(makeRecord("a", QStringLiteral("Ана"), GameNames[5]));
        QVERIFY(waitFor([&] { return b.link.gameSocketActive(); }));
        QTest::qWait(300);
        if (b.link.gameSocketOpen())
            QSKIP("the system opened the connection back at once; the order cannot be forced");
        QVERIFY2(
            !b.engine.sessionActive(), "the handshake was handled before the connection opened");
        QVERIFY(b.ui.warnings.isEmpty());

        // Let the connection back through.
        std::vector<QTcpSocket *> accepted;
        QObject::connect(&gate, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *s = gate.nextPendingConnection())
                accepted.push_back(s);
        });
        gate.resumeAccepting();
        QVERIFY(waitFor([&] { return b.engine.sessionActive(); }, 10000));
        QVERIFY(b.link.gameSocketOpen());
        const quint16 bPort = b.link.gameSocket()->localPort();
        QTcpSocket *fromB = nullptr;
        QVERIFY(waitFor([&] {
            for (QTcpSocket *s : accepted) {
                if (s->peerPort() == bPort)
                    fromB = s;
            }
            return fromB && fromB->bytesAvailable() > 0;
        }));
        RecordReader reader;
        std::vector<Record> answer;
        reader.feed(fromB->readAll(), [&](const Record &r) { answer.push_back(r); });
        QCOMPARE(answer.size(), size_t(1));
        QCOMPARE(answer[0].command, QByteArray("a"));
        QCOMPARE(answer[0].text, toWire(QStringLiteral("Борис")));
        QCOMPARE(answer[0].gameName, toWire(GameNames[5]));
        QCOMPARE(b.engine.gameMode(), GameMode::Chelebi);
        using Entry = std::pair<QString, QString>;
        QCOMPARE(b.ui.remembered, (std::vector<Entry> { { "127.0.0.1", "Ана" } }));
        QVERIFY(b.ui.warnings.isEmpty());
    }

    // Whole games ---------------------------------------------------------------------------------

    void gamesOverRealSockets_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QList<int>>("modes"); // the mode of each game, in order
        QTest::addColumn<bool>("resign"); // the players may give up
        // Single games are played out to the last checker; the series include resignations.
        QTest::newRow("Обикновенна табла")
            << GameNames[2] << QList<int> { int(GameMode::Tabla), int(GameMode::Tabla) } << false;
        QTest::newRow("Гюлбаара") << GameNames[3] << QList<int> { int(GameMode::Gulbara) } << false;
        QTest::newRow("Тапа") << GameNames[4] << QList<int> { int(GameMode::Tapa) } << false;
        QTest::newRow("Челеби") << GameNames[5] << QList<int> { int(GameMode::Chelebi) } << false;
        QTest::newRow("Смесена табла без челеби")
            << GameNames[0]
            << QList<int> { int(GameMode::Tabla), int(GameMode::Gulbara), int(GameMode::Tapa),
                   int(GameMode::Tabla) }
            << true;
        QTest::newRow("Смесена табла с челеби")
            << GameNames[1]
            << QList<int> { int(GameMode::Tabla), int(GameMode::Gulbara), int(GameMode::Tapa),
                   int(GameMode::Chelebi), int(GameMode::Tabla) }
            << true;
    }
    void gamesOverRealSockets()
    {
        QFETCH(QString, game);
        QFETCH(QList<int>, modes);
        QFETCH(bool, resign);
        NetPair pair(false, 7u + quint32(qHash(game)));
        QVERIFY(pair.start());
        QVERIFY(pair.connect(game));
        if (!resign) {
            pair.playerA->resignPerMille = 0;
            pair.playerB->resignPerMille = 0;
        }
        const QString bad = pair.play(int(modes.size()));
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        qInfo("%d games: %d + %d moves, %d + %d records, %d checks", int(modes.size()),
            pair.playerA->moves(), pair.playerB->moves(), pair.a().host.written,
            pair.b().host.written, pair.checks);
        QVERIFY(pair.endsA.size() >= size_t(modes.size()));
        for (int i = 0; i < modes.size(); ++i) {
            QCOMPARE(int(pair.endsA[size_t(i)].mode), modes[i]);
            QCOMPARE(int(pair.endsB[size_t(i)].mode), modes[i]);
            QVERIFY2(pair.endsA[size_t(i)].won != pair.endsB[size_t(i)].won,
                qPrintable(QStringLiteral("game %1 has one winner").arg(i + 1)));
        }
        QVERIFY(pair.a().ui.warnings.isEmpty());
        QVERIFY(pair.b().ui.warnings.isEmpty());
        QVERIFY(pair.a().engine.sessionActive() && pair.b().engine.sessionActive());
    }

    // IPv6 ------------------------------------------------------------------------------------

    // The initiator types an IPv6 address; the partner connects back to the IPv6 address the
    // connection came from, both remember each other under it, and whole games are played.
    void gamesOverIPv6Loopback_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("bare") << "::1";
        QTest::newRow("in brackets") << "[::1]";
        QTest::newRow("written out, with a name after it") << "  0:0:0:0:0:0:0:1  Борис";
    }
    void gamesOverIPv6Loopback()
    {
        QFETCH(QString, typed);
        if (!hasIPv6Loopback())
            QSKIP("this machine has no IPv6 loopback address (::1)");
        NetPair pair(false, 23u + quint32(qHash(typed)));
        QVERIFY(pair.start());
        NetCopy &a = pair.a();
        NetCopy &b = pair.b();
        a.ui.ip = typed;
        b.ui.ip.clear(); // the partner connects back on its own, to where A came from
        QVERIFY(pair.connect(Tabla));

        const QHostAddress loopback(QHostAddress::LocalHostIPv6);
        QCOMPARE(a.link.gameSocket()->peerAddress(), loopback);
        QCOMPARE(b.link.gameSocket()->peerAddress(), loopback);
        for (NetCopy *c : { &a, &b }) {
            QCOMPARE(c->link.incomingSocket(0)->peerAddress(), loopback);
            QCOMPARE(c->link.view().myIp, QStringLiteral("::1"));
        }
        using Entry = std::pair<QString, QString>;
        QCOMPARE(a.ui.remembered, (std::vector<Entry> { { "::1", "Борис" } }));
        QCOMPARE(b.ui.remembered, (std::vector<Entry> { { "::1", "Ана" } }));

        pair.playerA->resignPerMille = 0;
        pair.playerB->resignPerMille = 0;
        const QString bad = pair.play(1);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        QVERIFY(a.ui.warnings.isEmpty());
        QVERIFY(b.ui.warnings.isEmpty());
    }

    // The server takes IPv4 and IPv6 on one socket, so an IPv4 partner's connection shows up
    // as ::ffff:127.0.0.1 there. The connection back still goes over IPv4, and both the
    // control window and the address book see plain dotted IPv4, as before.
    void ipv4PartnerOfTheDualStackServerStaysDotted()
    {
        if (!hasIPv6Loopback())
            QSKIP("this machine has no IPv6: the server listens on IPv4 alone");
        NetPair pair;
        QVERIFY(pair.start());
        NetCopy &a = pair.a();
        NetCopy &b = pair.b();
        QCOMPARE(b.link.serverSocket()->serverAddress(), QHostAddress(QHostAddress::Any));
        QVERIFY(pair.connect(Tabla));

        const QHostAddress seen = b.link.incomingSocket(0)->peerAddress();
        QCOMPARE(seen, QHostAddress(QStringLiteral("::ffff:127.0.0.1")));
        QCOMPARE(b.link.gameSocket()->peerAddress().protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(b.link.view().myIp, QStringLiteral("127.0.0.1"));
        using Entry = std::pair<QString, QString>;
        QCOMPARE(b.ui.remembered, (std::vector<Entry> { { "127.0.0.1", "Ана" } }));
        QCOMPARE(a.ui.remembered, (std::vector<Entry> { { "127.0.0.1", "Борис" } }));
    }

    // A program that holds the port on IPv6 only does not keep the copy from listening on
    // IPv4, as it always did.
    void portTakenOnIPv6OnlyStillListensOnIPv4()
    {
        if (!hasIPv6Loopback())
            QSKIP("this machine has no IPv6 loopback address (::1)");
        const int base = freeBasePort();
        QVERIFY(base);
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::AnyIPv6, quint16(base)));
        NetCopy copy(QStringLiteral("Ана"));
        copy.link.start(base, false);
        copy.link.startListening();
        QVERIFY(copy.link.isListening());
        QCOMPARE(copy.link.serverSocket()->serverAddress(), QHostAddress(QHostAddress::AnyIPv4));
        QVERIFY(copy.ui.warnings.isEmpty());
    }

    // Link faults
    // ----------------------------------------------------------------------------------

    void localHangUp()
    {
        NetPair pair(true);
        QVERIFY(pair.start());
        QVERIFY(pair.connect(Tabla));
        NetCopy &a = pair.a();
        NetCopy &b = pair.b();

        a.ui.answerYes = false;
        a.link.toggleConnection();
        QCOMPARE(a.ui.questions, QStringList { LinkTexts::ConfirmHangUpText });
        QTest::qWait(50);
        QVERIFY(a.engine.sessionActive() && b.engine.sessionActive());
        QVERIFY(a.link.gameSocketOpen());

        a.ui.answerYes = true;
        a.link.toggleConnection();
        QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
        QVERIFY(a.link.view().connectEnabled);
        QVERIFY(waitFor([&] { return !a.engine.sessionActive() && !b.engine.sessionActive(); }));
        QTest::qWait(100); // later notifications change nothing
        QVERIFY2(a.ui.warnings.isEmpty(), qPrintable(a.ui.warnings.join('\n')));
        QCOMPARE(b.ui.warnings, QStringList { LinkTexts::LinkLostText });
        for (NetCopy *c : { &a, &b }) {
            QCOMPARE(shownLink(c->link.view()).connectCaption, LinkTexts::ConnectCaptionText);
            QVERIFY(c->link.view().connectEnabled);
            QCOMPARE(c->engine.view().readyColor, ReadyColor::Black);
            QVERIFY(!c->engine.view().resignEnabled);
            QVERIFY(!c->ui.chatEnabled);
            QVERIFY(c->ui.twoOnCompEnabled);
            QVERIFY(!c->link.gameSocketActive());
            QVERIFY(c->link.linkClosed());
            QVERIFY(!c->link.localHangUp());
            QVERIFY(!c->engine.link().initiator);
            QCOMPARE(c->link.incomingCount(), 0);
        }
        QVERIFY(waitFor([&] { return a.link.incomingConnections() == 0; }));

        // Both can meet again; this time B calls.
        b.ui.game = GameNames[3];
        b.link.toggleConnection();
        QVERIFY(waitFor([&] { return a.engine.sessionActive() && b.engine.sessionActive(); }));
        QCOMPARE(a.engine.gameMode(), GameMode::Gulbara);
        QVERIFY(b.engine.link().initiator && !a.engine.link().initiator);
        QVERIFY(a.ui.warnings.isEmpty());
    }

    void partnerAbortedDuringPlay_data()
    {
        QTest::addColumn<bool>("duringMove"); // else during a throw
        QTest::newRow("mid-move") << true;
        QTest::newRow("mid-throw") << false;
    }
    void partnerAbortedDuringPlay()
    {
        QFETCH(bool, duringMove);
        NetPair pair(false, duringMove ? 11 : 12);
        QVERIFY(pair.start());
        QVERIFY(pair.connect(Tabla));
        pair.playerA->resignPerMille = 0;
        pair.playerB->resignPerMille = 0;
        Engine &ea = pair.a().engine;

        // Play until A plays back a move (or a throw) of B's.
        auto caught = [&] {
            return duringMove ? ea.animation().moveAnimating && !ea.animation().moveIsMine
                    && ea.animation().moveStep > 2
                              : ea.animation().diceRolling && !ea.animation().rollIsMine
                    && ea.animation().rollTick > 2;
        };
        bool found = false;
        for (int n = 0; n < 3000 && !found; ++n) {
            QVERIFY(pair.deliver());
            if (pair.playerA->wantsToAct())
                pair.playerA->act();
            else if (pair.playerB->wantsToAct())
                pair.playerB->act();
            QVERIFY(pair.deliver());
            for (int t = 0; t < 60 && !found; ++t) {
                pair.tick();
                found = caught();
                if (!found)
                    QVERIFY(pair.deliver());
            }
        }
        QVERIFY2(found, "the partner never moved");

        for (QTcpSocket *s : pair.b().link.findChildren<QTcpSocket *>())
            abortWithReset(s);
        pair.dropB();
        NetCopy &a = pair.a();
        QVERIFY(waitFor([&] {
            a.tick();
            return !ea.sessionActive();
        }));
        for (int t = 0; t < 100; ++t) {
            a.tick();
            QCoreApplication::processEvents();
        }
        QCOMPARE(a.ui.warnings, QStringList { LinkTexts::LinkLostText });
        QVERIFY2(isIdle(ea), qPrintable(dumpState(ea)));
        QVERIFY(!ea.eventsPending() || !ea.readyForEvent());
        QVERIFY(!ea.view().resignEnabled);
        QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
        QVERIFY(a.link.view().connectEnabled);
        QVERIFY(!a.link.gameSocketActive());
        QVERIFY(waitFor([&] { return a.link.incomingConnections() == 0; }));
        QCOMPARE(a.link.incomingCount(), 0);

        // The partner starts again and a whole game is played.
        QVERIFY(pair.restartB());
        QVERIFY(pair.connect(Tabla));
        pair.playerA->resignPerMille = 0;
        pair.playerB->resignPerMille = 0;
        const QString bad = pair.play(1);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        QCOMPARE(a.ui.warnings.size(), 1);
    }

    // The socket layer reports a failure of an open connection (not a close): the session
    // ends once, as when the link is lost.
    void errorOnOpenConnectionEndsTheSessionOnce_data()
    {
        QTest::addColumn<bool>("outgoing");
        QTest::newRow("outgoing connection") << true;
        QTest::newRow("accepted connection") << false;
    }
    void errorOnOpenConnectionEndsTheSessionOnce()
    {
        QFETCH(bool, outgoing);
        NetPair pair(true);
        QVERIFY(pair.start());
        QVERIFY(pair.connect(Tabla));
        NetCopy &a = pair.a();
        NetCopy &b = pair.b();
        QTcpSocket *failing = a.link.gameSocket();
        if (!outgoing) {
            for (QTcpSocket *s : a.link.findChildren<QTcpSocket *>()) {
                if (s != a.link.gameSocket())
                    failing = s;
            }
        }
        QVERIFY(failing);
        emit failing->errorOccurred(QAbstractSocket::NetworkError);
        emit failing->errorOccurred(QAbstractSocket::SocketTimeoutError);
        QVERIFY(waitFor([&] { return !a.engine.sessionActive() && !b.engine.sessionActive(); }));
        QTest::qWait(100);
        QCOMPARE(a.ui.warnings, QStringList { LinkTexts::LinkLostText });
        QCOMPARE(b.ui.warnings, QStringList { LinkTexts::LinkLostText });
        QVERIFY(!a.link.gameSocketActive());
        QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
        QVERIFY(a.link.view().connectEnabled);
    }

    void bothConnectionsCloseTogether()
    {
        NetPair pair;
        QVERIFY(pair.start());
        QVERIFY(pair.connect(Tabla));
        NetCopy &a = pair.a();
        QVERIFY(pair.settle().isEmpty());
        pair.dropB(); // the partner's program ends: both its connections close at once
        // Both notifications reach A before its next tick.
        QVERIFY(waitFor(
            [&] { return !a.link.gameSocketActive() && a.link.incomingConnections() == 0; }));
        QVERIFY(a.engine.link().disconnectPending);
        QVERIFY(a.engine.sessionActive());
        for (int t = 0; t < 50; ++t) {
            a.tick();
            QCoreApplication::processEvents();
        }
        QVERIFY(!a.engine.sessionActive());
        QCOMPARE(a.ui.warnings, QStringList { LinkTexts::LinkLostText });
        QVERIFY(!a.engine.link().disconnectPending);
    }

    void thirdProgramDuringSession_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::newRow("stays connected") << 0;
        QTest::newRow("closes before the next tick") << 1;
        QTest::newRow("writes records") << 2;
    }
    void thirdProgramDuringSession()
    {
        QFETCH(int, behaviour);
        NetPair pair(false, 21 + quint32(behaviour));
        QVERIFY(pair.start());
        QVERIFY(pair.connect(Tabla));
        NetCopy &a = pair.a();
        QVERIFY(pair.settle().isEmpty());
        const TurnState turn = a.engine.turnState();

        // A connection that says nothing goes by its own handshake timer.
        const int timeout = 300;
        a.link.setHandshakeTimeout(timeout);
        QTcpSocket third;
        third.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return a.link.incomingConnections() == 2; }));
        QCOMPARE(a.link.incomingCount(), 1);
        if (behaviour == 0) {
            QTest::qWait(timeout / 2);
            QCOMPARE(a.link.incomingConnections(), 2);
            QVERIFY(!a.engine.link().rejectPending);
        } else if (behaviour == 1) {
            third.disconnectFromHost();
            QVERIFY(waitFor([&] { return a.link.incomingConnections() == 1; }));
        } else if (behaviour == 2) {
            third.write(encodeRecord(makeRecord("t")) + encodeRecord(makeRecord("c", "чужд ред"))
                + encodeRecord(makeRecord("a", "Натрапник", Tabla)));
            QVERIFY(waitFor([&] { return third.bytesToWrite() == 0; }));
            // Its first record shows it is not the partner: extra, closed on the next tick.
            QVERIFY(waitFor([&] { return a.engine.link().rejectPending; }));
            QCOMPARE(a.link.incomingCount(), 1);
            QTest::qWait(50);
        }
        a.tick(); // closes the extra connection
        QVERIFY(waitFor([&] { return third.state() == QAbstractSocket::UnconnectedState; }));
        QTest::qWait(50);
        for (int t = 0; t < 20; ++t) {
            a.tick();
            QCoreApplication::processEvents();
        }
        QVERIFY(a.engine.sessionActive());
        QVERIFY(a.link.gameSocketOpen());
        QCOMPARE(a.link.incomingConnections(), 1);
        QCOMPARE(a.link.incomingCount(), 1);
        QVERIFY(!a.engine.link().disconnectPending);
        QVERIFY2(a.ui.warnings.isEmpty(), qPrintable(a.ui.warnings.join('\n')));
        // Nothing the third program wrote reached the game.
        QVERIFY(a.host.partnerLines.isEmpty());
        QCOMPARE(a.engine.turnState(), turn);
        QCOMPARE(a.engine.partnerName(), toWire(QStringLiteral("Борис")));
        QCOMPARE(a.ui.remembered.size(), size_t(1));

        const QString bad = pair.play(1);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        QVERIFY(pair.a().ui.warnings.isEmpty() && pair.b().ui.warnings.isEmpty());
    }

    // The player gives up a connect that has not opened yet: the copy is no longer the
    // initiator, so a partner calling it afterwards is connected back.
    void givingUpAConnectLeavesNoInitiatorBehind()
    {
        NetPair pair(true);
        QVERIFY(pair.pickPorts());
        NetCopy &a = pair.a();
        NetCopy &b = pair.b();
        QVERIFY(pair.startCopy(a, false));
        QTcpServer gate; // where A's connect goes: B's port, not answering yet
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        QVERIFY(Jam(gate, pair.base + Connection::TwoOnCompShift, fillers));
        a.link.toggleConnection();
        QTest::qWait(200);
        if (a.link.gameSocketOpen())
            QSKIP("the system opened the connection at once; it cannot be held");
        QVERIFY(a.link.gameSocketActive());
        a.link.toggleConnection(); // answered Yes
        QVERIFY(!a.link.gameSocketActive());
        QVERIFY(!a.engine.link().initiator);
        QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
        QVERIFY(a.link.view().connectEnabled);
        QVERIFY(a.ui.twoOnCompEnabled);
        fillers.clear();
        gate.close();

        QVERIFY(pair.startCopy(b, true));
        b.link.toggleConnection();
        QVERIFY(waitFor([&] { return a.engine.sessionActive() && b.engine.sessionActive(); }));
        QVERIFY(!a.engine.link().initiator && b.engine.link().initiator);
        QVERIFY(a.ui.warnings.isEmpty() && b.ui.warnings.isEmpty());
    }

    void connectWhereNobodyListens()
    {
        const int base = freeBasePort();
        QVERIFY(base);
        NetCopy a(QStringLiteral("Ана"), true);
        a.link.start(base, false);
        a.link.startListening();
        QVERIFY(a.link.setTwoOnComp(true)); // connects to base + 5000: nobody there
        // Connected after the link's own handler: it has run once this one runs.
        bool errorHandled = false;
        QObject::connect(
            a.link.gameSocket(), &QTcpSocket::errorOccurred, [&] { errorHandled = true; });
        bool shownAfterTheHandler = false;
        bool buttonWhileShown = true;
        a.ui.whileWarning = [&](const QString &) {
            shownAfterTheHandler = errorHandled;
            buttonWhileShown = a.link.view().connectEnabled;
        };
        a.link.toggleConnection();
        QVERIFY(!a.ui.twoOnCompEnabled);
        QVERIFY(!a.link.setTwoOnComp(false)); // not while the connect is under way
        QCOMPARE(a.link.clientPort(), base + 5000);
        QVERIFY(waitFor([&] { return !a.ui.warnings.isEmpty(); }));
        QTest::qWait(100);
        QCOMPARE(a.ui.warnings, QStringList { LinkTexts::ConnectFailedText });
        QVERIFY2(shownAfterTheHandler, "the warning opened inside the socket's error handler");
        QVERIFY2(!buttonWhileShown, "the connect button was enabled before the warning was read");
        QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
        QVERIFY(a.link.view().connectEnabled);
        QVERIFY(!a.engine.link().initiator);
        QVERIFY(!a.link.gameSocketActive());
        QVERIFY(a.ui.twoOnCompEnabled);
        QCOMPARE(a.ui.hides, 0);
    }

    void invalidAddressIsRejected_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::newRow("three parts") << "1.2.3";
        QTest::newRow("host name") << "localhost";
        QTest::newRow("empty") << "";
    }
    void invalidAddressIsRejected()
    {
        QFETCH(QString, ip);
        NetCopy a(QStringLiteral("Ана"));
        a.link.start(Connection::DefaultPort, true);
        a.ui.ip = ip;
        a.link.toggleConnection();
        QCOMPARE(a.ui.warnings, QStringList { LinkTexts::InvalidAddressText });
        QVERIFY(!a.link.gameSocketActive());
        QVERIFY(!a.engine.link().initiator);
        QVERIFY(a.link.view().connectEnabled);
        QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
    }

    // A connection that opened and closed without a session leaves no count behind, so the
    // next real partner is connected back and not closed as an extra connection.
    // Connecting to this copy's own address and port made it play against itself, every
    // opening throw a tie, for ever.
    void connectToOwnAddressIsRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1");
        QTest::newRow("any address") << QStringLiteral("0.0.0.0");
        QString own;
        for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                own = a.toString();
        }
        if (!own.isEmpty())
            QTest::newRow("this computer's network address") << own;
    }
    void connectToOwnAddressIsRefused()
    {
        QFETCH(QString, address);
        const int base = freeBasePort();
        QVERIFY(base);
        NetCopy copy(QStringLiteral("Ана"), true);
        copy.link.start(base, false);
        copy.link.startListening();
        QVERIFY(copy.link.isListening());
        copy.ui.ip = address;
        copy.link.toggleConnection();

        QCOMPARE(copy.ui.warnings, QStringList { LinkTexts::SelfConnectText });
        QVERIFY(!copy.link.gameSocketActive());
        QVERIFY(!copy.engine.link().initiator);
        QCOMPARE(shownLink(copy.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
        QVERIFY(copy.link.view().connectEnabled);
        QTest::qWait(100);
        QCOMPARE(copy.link.incomingConnections(), 0);
        QVERIFY(!copy.engine.sessionActive());
    }

    // A way back to this copy that its address list does not show (here another loopback
    // address) is recognised once both ends exist: the accepted connection's far end is this
    // copy's own outgoing connection. Both ends go, and nothing is played.
    void connectionFromItselfIsRefused()
    {
        const int base = freeBasePort();
        QVERIFY(base);
        {
            QTcpSocket probe;
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::AnyIPv4, 0));
            probe.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), server.serverPort());
            if (!waitFor([&] { return probe.state() == QAbstractSocket::ConnectedState; }, 2000))
                QSKIP("127.0.0.2 does not reach this computer here");
        }
        NetCopy copy(QStringLiteral("Ана"), true);
        copy.link.start(base, false);
        copy.link.startListening();
        QVERIFY(copy.link.isListening());
        copy.ui.ip = QStringLiteral("127.0.0.2");
        copy.link.toggleConnection();
        QVERIFY(copy.ui.warnings.isEmpty()); // the connect itself is made
        QVERIFY(waitFor([&] { return !copy.ui.warnings.isEmpty(); }));

        QCOMPARE(copy.ui.warnings, QStringList { LinkTexts::SelfConnectText });
        QVERIFY(!copy.link.gameSocketActive());
        QVERIFY(!copy.engine.link().initiator);
        QVERIFY(waitFor([&] { return copy.link.view().connectEnabled; }));
        QCOMPARE(shownLink(copy.link.view()).connectCaption, LinkTexts::ConnectCaptionText);
        QTest::qWait(100);
        QCOMPARE(copy.link.incomingConnections(), 0);
        QCOMPARE(copy.link.incomingCount(), 0);
        QVERIFY(!copy.engine.sessionActive());
        QVERIFY(copy.received.empty());
        QCOMPARE(copy.ui.warnings.size(), 1);
    }

    // Two copies on one computer with the switch pressed connect through the computer's own
    // address: that is no connection to itself.
    void twoCopiesOnOneComputerAreNoSelfConnection()
    {
        NetPair pair;
        QVERIFY(pair.start());
        QVERIFY(pair.connect(Tabla));
        QVERIFY(pair.a().ui.warnings.isEmpty());
        QVERIFY(pair.b().ui.warnings.isEmpty());
    }

    // Names and chat lines reached the partner cut at the first character that Windows-1251
    // lacks ("Кажи ѝ здрасти" arrived as "Кажи").
    void textsReachThePartnerWhole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("partnerReads");
        QTest::newRow("ѝ") << QStringLiteral("Кажи ѝ здрасти от мен")
                           << QStringLiteral("Кажи и здрасти от мен");
        QTest::newRow("Ѝ") << QStringLiteral("Ѝ") << QStringLiteral("И");
        QTest::newRow("ё") << QStringLiteral("Алёша") << QStringLiteral("Алёша");
        QTest::newRow("€") << QStringLiteral("5 €") << QStringLiteral("5 €");
        QTest::newRow("emoji") << QStringLiteral("Ана 🙂 x") << QStringLiteral("Ана ? x");
        QTest::newRow("Latin-1 name") << QStringLiteral("Zoë") << QStringLiteral("Zo?");
    }
    void textsReachThePartnerWhole()
    {
        QFETCH(QString, typed);
        QFETCH(QString, partnerReads);
        NetPair pair;
        QVERIFY(pair.start());
        pair.a().ui.name = typed;
        QVERIFY(pair.connect(Tabla));
        QCOMPARE(fromWire(pair.b().engine.partnerName()), partnerReads);
        QCOMPARE(pair.b().ui.remembered.size(), size_t(1));
        QCOMPARE(pair.b().ui.remembered[0].second, partnerReads);

        const QStringList sent = pair.a().engine.sendChat(typed);
        QCOMPARE(sent, QStringList { partnerReads });
        // 300 characters go whole, in two records.
        const QString longLine = QStringLiteral("добра игра ").repeated(27) + QStringLiteral("!!!");
        QCOMPARE(longLine.size(), 300);
        const QStringList longSent = pair.a().engine.sendChat(longLine);
        QCOMPARE(longSent.size(), 2);
        QCOMPARE(longSent.join(QString()), longLine);
        QVERIFY(waitFor([&] { return pair.b().host.partnerLines.size() == 3; }));
        QCOMPARE(pair.b().host.partnerLines, QStringList { partnerReads } + longSent);
    }

    void failedAttemptDoesNotMakeTheNextPartnerExtra()
    {
        NetPair pair(true);
        QVERIFY(pair.pickPorts());
        NetCopy &a = pair.a();
        NetCopy &b = pair.b();
        QVERIFY(pair.startCopy(b, true)); // B alone: its connect back finds nobody

        QTcpSocket attempt;
        attempt.connectToHost(QHostAddress::LocalHost, quint16(b.link.serverPort()));
        QVERIFY(waitFor([&] { return attempt.state() == QAbstractSocket::ConnectedState; }));
        attempt.write(encodeRecord(makeRecord("a", QStringLiteral("Ана"), Tabla)));
        QVERIFY(waitFor([&] { return !b.ui.warnings.isEmpty(); }));
        QCOMPARE(b.ui.warnings, QStringList { LinkTexts::ConnectFailedText });
        attempt.disconnectFromHost();
        QVERIFY(waitFor([&] { return b.link.incomingConnections() == 0; }));
        QCOMPARE(b.link.incomingCount(), 0);

        QVERIFY(pair.startCopy(a, false));
        QVERIFY(pair.connect(Tabla));
        QCOMPARE(b.link.incomingCount(), 1);
        QCOMPARE(b.ui.warnings.size(), 1);
        QVERIFY(a.ui.warnings.isEmpty());
    }

    void connectionLostBeforeTheSessionResetsTheButton()
    {
        FakeSession s;
        // Stop before the answer: A's connection is open, the fake goes away.
        s.base = freeBasePort();
        QVERIFY(s.base);
        NetCopy &a = s.a;
        a.link.start(s.base, false);
        a.link.startListening();
        QVERIFY(a.link.setTwoOnComp(true));
        QVERIFY(s.fake.listen(s.base + Connection::TwoOnCompShift));
        a.link.toggleConnection();
        QVERIFY(waitFor([&] { return !s.fake.records.empty(); }));
        QCOMPARE(shownLink(a.link.view()).connectCaption, LinkTexts::DisconnectCaptionText);
        s.fake.in->disconnectFromHost();
        QVERIFY(waitFor([&] {
            return shownLink(a.link.view()).connectCaption == LinkTexts::ConnectCaptionText
                && !a.engine.link().initiator;
        }));
        QVERIFY(a.ui.warnings.isEmpty());
        QVERIFY(a.link.view().connectEnabled);
        QVERIFY(!a.link.gameSocketActive());
    }

    // Warnings ---------------------------------------------------------------------------------

    // The tick ends the session; the link-lost box opens only after the tick has returned,
    // once however often the session ends while it waits or is open, and never inside
    // itself. A warning of another kind waits until it has been closed.
    void linkLostWarningIsShownAfterTheTickOnceAtATime()
    {
        FakeGame game;
        NetUi ui;
        Connection link(game, &ui);
        QTcpServer probe; // a port where nobody listens once the probe is closed
        QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
        const int port = probe.serverPort();
        probe.close();
        link.start(port, true);

        game.running = true;
        link.endSession(); // as the tick calls it
        QCOMPARE(game.closedSessions, 1);
        QVERIFY2(ui.warnings.isEmpty(), "the box opened inside the tick");
        QVERIFY(link.warningPending());
        game.running = true; // another session ended before the box could open
        link.endSession();
        QCOMPARE(game.closedSessions, 2);
        QVERIFY(ui.warnings.isEmpty());

        // While the box is open, sessions begin and end again, and a connect fails.
        QStringList failedWhileOpen;
        bool buttonWhileConnectFailedOpen = true;
        ui.whileWarning = [&](const QString &text) {
            if (text == LinkTexts::ConnectFailedText) {
                buttonWhileConnectFailedOpen = link.view().connectEnabled;
                return;
            }
            for (int i = 0; i < 5; ++i) {
                game.running = true;
                link.endSession();
                QCoreApplication::processEvents();
            }
            link.toggleConnection(); // to 127.0.0.1, where nobody listens on that port
            waitFor([&] { return !link.gameSocketActive(); });
            QCoreApplication::processEvents();
            failedWhileOpen = ui.warnings;
        };
        QVERIFY(waitFor([&] { return !link.warningPending(); }));
        QCOMPARE(game.closedSessions, 7);
        QCOMPARE(failedWhileOpen, QStringList { LinkTexts::LinkLostText });
        QCOMPARE(
            ui.warnings, (QStringList { LinkTexts::LinkLostText, LinkTexts::ConnectFailedText }));
        QCOMPARE(ui.deepestWarning, 1);
        QVERIFY(!buttonWhileConnectFailedOpen);
        QVERIFY(link.view().connectEnabled);
        QCoreApplication::processEvents();
        QCOMPARE(ui.warnings.size(), 2);

        // Once it has been closed, the next loss shows it again.
        ui.whileWarning = {};
        game.running = true;
        link.endSession();
        QVERIFY(waitFor([&] { return !link.warningPending(); }));
        QCOMPARE(ui.warnings.size(), 3);
        QCOMPARE(ui.warnings.last(), LinkTexts::LinkLostText);
    }

    // The partner calls and hangs up again and again while the player has not yet closed the
    // link-lost box: every session runs, and the box is neither opened a second time nor
    // nested, nor shown inside the tick.
    void partnerComesAndGoesWhileTheLinkLostBoxIsOpen()
    {
        NetPair pair(true);
        QVERIFY(pair.start());
        QVERIFY(pair.connect(Tabla));
        NetCopy &a = pair.a();
        NetCopy &b = pair.b();
        const auto apart = [&] {
            return !a.engine.sessionActive() && !b.engine.sessionActive()
                && !a.link.gameSocketActive() && !b.link.gameSocketActive()
                && a.link.incomingConnections() == 0 && b.link.incomingConnections() == 0;
        };
        // What each side holds, for a failure message.
        const auto state = [&] {
            const auto one = [](NetCopy &c) {
                return QStringLiteral("session %1, game socket %2, incoming %3, warnings [%4]")
                    .arg(c.engine.sessionActive())
                    .arg(c.link.gameSocketActive())
                    .arg(c.link.incomingConnections())
                    .arg(c.ui.warnings.join(QStringLiteral("; ")));
            };
            return QStringLiteral(" (A: %1; B: %2)").arg(one(a), one(b));
        };
        // B calls A, the session starts, B hangs up; empty when all of it happened. The
        // waits are generous: under a sanitizer on a loaded machine one step can take seconds.
        constexpr int StepMs = 20000;
        const auto visit = [&]() -> QString {
            if (!waitFor(apart, StepMs))
                return QStringLiteral("the last session did not end on both sides") + state();
            b.link.toggleConnection();
            if (!waitFor(
                    [&] { return a.engine.sessionActive() && b.engine.sessionActive(); }, StepMs))
                return QStringLiteral("no session") + state();
            if (!b.engine.link().initiator || a.engine.link().initiator)
                return QStringLiteral("B did not call");
            b.link.toggleConnection(); // answered Yes
            if (!waitFor(apart, StepMs))
                return QStringLiteral("the session did not end on both sides") + state();
            return {};
        };
        constexpr int Visits = 50;
        int visits = 0;
        QString failure;
        a.ui.whileWarning = [&](const QString &) {
            if (a.ui.warnings.size() != 1)
                return;
            while (visits < Visits && failure.isEmpty()) {
                failure = visit();
                ++visits;
            }
        };

        b.link.toggleConnection(); // B hangs up: A's box opens and stays open for the visits
        QVERIFY(
            waitFor([&] { return !a.ui.warnings.isEmpty() && !a.link.warningPending(); }, 120000));
        QVERIFY2(
            failure.isEmpty(), qPrintable(QStringLiteral("visit %1: %2").arg(visits).arg(failure)));
        QCOMPARE(visits, Visits);
        QCOMPARE(a.ui.warnings, QStringList { LinkTexts::LinkLostText });
        QCOMPARE(a.ui.deepestWarning, 1);
        QCOMPARE(a.ui.warningsInsideTick, 0);
        QVERIFY(b.ui.warnings.isEmpty());

        // With the box closed, the next loss opens it again.
        a.ui.whileWarning = {};
        QCOMPARE(visit(), QString());
        QVERIFY(waitFor([&] { return a.ui.warnings.size() == 2; }));
        QCOMPARE(a.ui.deepestWarning, 1);
        QCOMPARE(a.ui.warningsInsideTick, 0);
        QVERIFY(b.ui.warnings.isEmpty());
    }

    // Bytes ------------------------------------------------------------------------------------

    // Every record the partner sends in a whole game, written in two pieces cut at every
    // byte position, reaches the engine whole.
    void recordsCutAtEveryByteArriveWhole()
    {
        // The records of a game, as the partner's copy writes them.
        EnginePair game(5, EnginePair::WholeRecords);
        game.hostB.logging = true;
        game.playerA->resignPerMille = 0;
        game.playerB->resignPerMille = 0;
        game.connect(Tabla);
        const QString bad = game.runLockstep(1);
        QVERIFY2(bad.isEmpty(), qPrintable(bad));
        std::vector<Record> records;
        receiveText(game.hostB.sentLog, [&](const Record &r) { records.push_back(r); });
        QVERIFY(records.size() > 20);

        FakeSession s;
        const QString failed = s.open();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        s.a.received.clear();
        // The same game's records again and again: the rules would refuse the second opening
        // throw; this is about the framing alone.
        s.a.engine.setUpReferee([](Referee &r) { r.setEnabled(false); });
        size_t expected = 0;
        for (const Record &r : records) {
            const QByteArray bytes = encodeRecord(r);
            for (qsizetype cut = 1; cut < bytes.size(); ++cut) {
                s.fake.send(bytes.left(cut));
                s.fake.out.flush();
                QTest::qWait(1); // let the first piece be read by itself
                s.fake.send(bytes.mid(cut));
                ++expected;
                QVERIFY(waitFor([&] { return s.a.received.size() == expected; }));
                QVERIFY2(s.a.received.back() == r,
                    qPrintable(QStringLiteral("record %1 cut at %2")
                                   .arg(QString::fromLatin1(bytes.toHex(' ')))
                                   .arg(cut)));
            }
        }
    }

    // A partner refused for breaking the rules: the session ends on the next tick with the
    // refusal's warning alone (no link-lost box), the connections close, and nothing the
    // partner sends after the refusal reaches the game.
    void refusedPartnerEndsSessionWithItsWarning()
    {
        FakeSession s;
        const QString failed = s.open();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString warning
            = QStringLiteral("Програмата на партньора изигра зар, който не е хвърлила.");
        s.a.engine.refusePartner(warning);
        s.a.engine.refusePartner(QStringLiteral("втора грешка"));
        s.fake.send(makeRecord("c", "след отказа"));
        QVERIFY(waitFor([&] { return !s.a.engine.sessionActive(); }));
        QVERIFY(waitFor([&] { return !s.a.ui.warnings.isEmpty(); }));
        QCOMPARE(s.a.ui.warnings, QStringList { warning });
        QVERIFY(s.a.engine.partnerFault().isEmpty());
        QVERIFY(!s.a.host.partnerLines.contains(QStringLiteral("след отказа")));
        QVERIFY(waitFor(
            [&] { return s.a.link.incomingConnections() == 0 && !s.a.link.gameSocketActive(); }));
    }

    // 10 MB of random bytes on the partner's connection: the copy keeps its event loop
    // turning and the session goes on.
    void floodOfRandomBytes()
    {
        FakeSession s;
        const QString failed = s.open();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Random bytes now and then frame a record that breaks the rules, which would end the
        // session; this is about the event loop going on through the flood.
        s.a.engine.setUpReferee([](Referee &r) { r.setEnabled(false); });

        QByteArray flood(10 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator rng(20261215);
        rng.fillRange(reinterpret_cast<quint32 *>(flood.data()), flood.size() / 4);
        const QByteArray marker
            = QByteArray(1, '\x1d') + encodeRecord(makeRecord("c", "след потопа"));

        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0, longest = 0, at = 0;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (now - last > longest) {
                longest = now - last;
                at = now;
            }
            last = now;
        });
        clock.start();
        beat.start();
        s.fake.send(flood);
        s.fake.send(marker);
        const bool through = waitFor(
            [&] { return s.a.host.partnerLines.contains(QStringLiteral("след потопа")); }, 60000);
        beat.stop();
        QVERIFY2(through, "the line after the flood did not arrive");
        qInfo("longest gap between ticks during the flood: %lld ms at %lld of %lld", longest, at,
            clock.elapsed());
        // The loop must keep turning while the flood is read. The 50 ms target for the longest
        // stall is measured by bench_flood on a quiet machine; here, under the sanitizers and
        // beside other tests, only a stall long enough to freeze the window counts as a fault.
        QVERIFY2(longest <= 1000,
            qPrintable(QStringLiteral("the event loop stalled %1 ms").arg(longest)));
        QVERIFY(s.a.engine.sessionActive());
        QVERIFY(s.a.link.gameSocketOpen());
        QCOMPARE(s.a.link.incomingConnections(), 1);

        s.fake.send(encodeRecord(makeRecord("c", "и още един")));
        QVERIFY(
            waitFor([&] { return s.a.host.partnerLines.endsWith(QStringLiteral("и още един")); }));
    }

    // Hostile partners --------------------------------------------------------------------

    // The partner writes 20 MB on the connection this copy opened, which the copy never
    // reads: the bytes are dropped as they come, and the session goes on.
    void bytesOnTheOutgoingConnectionDoNotPileUp()
    {
        FakeSession s;
        const QString failed = s.open();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QTcpSocket *back = s.fake.in; // the fake's end of A's outgoing connection
        QVERIFY(back);

        qint64 most = 0;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout,
            [&] { most = std::max(most, s.a.link.gameSocket()->bytesAvailable()); });
        watch.start();
        const QByteArray block(1024 * 1024, 'x');
        for (int i = 0; i < 20; ++i)
            back->write(block);
        QVERIFY(waitFor([&] { return back->bytesToWrite() == 0; }, 20000));
        s.fake.send(makeRecord("c", "след блока"));
        QVERIFY(
            waitFor([&] { return s.a.host.partnerLines.contains(QStringLiteral("след блока")); }));
        watch.stop();
        // At most one read chunk (16 kB) waits in the socket; 20 MB were written, and all but
        // what the system's buffers hold has passed through.
        QVERIFY2(most <= 64 * 1024, qPrintable(QString::number(most)));
        QVERIFY(s.a.engine.sessionActive());
        QVERIFY(s.a.link.gameSocketOpen());
        QVERIFY(s.a.ui.warnings.isEmpty());
    }

    // The partner reads nothing of what the copy writes: what waits to be written stays
    // under the bound, and past it the session ends with the link-lost warning.
    void unreadAnswersEndTheSession()
    {
        FakeSession s;
        const QString failed = s.open();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const qint64 limit = 64 * 1024;
        s.a.link.setWriteLimit(limit);
        QTcpSocket *back = s.fake.in;
        QObject::disconnect(back, &QTcpSocket::readyRead, nullptr, nullptr);
        back->setReadBufferSize(1);
        ShrinkBuffer(back, SO_RCVBUF);
        ShrinkBuffer(s.a.link.gameSocket(), SO_SNDBUF);

        // What the copy writes, as its engine would write answers and chat lines.
        const Record line = makeRecord("c", QString(100, QChar(u'ж')));
        qint64 most = 0;
        int sent = 0;
        while (s.a.link.gameSocketOpen() && sent < 100000) {
            for (int i = 0; i < 100 && s.a.link.gameSocketOpen(); ++i, ++sent) {
                s.a.link.sendRecord(line);
                most = std::max(most, s.a.link.gameSocket()->bytesToWrite());
            }
            QTest::qWait(1);
        }
        QVERIFY2(!s.a.link.gameSocketOpen(), qPrintable(QString::number(most)));
        // One answer more than the bound at the most.
        QVERIFY2(most <= limit + LongestRecord, qPrintable(QString::number(most)));
        QVERIFY(waitFor([&] { return !s.a.engine.sessionActive() && !s.a.ui.warnings.isEmpty(); }));
        QCOMPARE(s.a.ui.warnings, QStringList { LinkTexts::LinkLostText });
        // The partner's end sees the close once it reads again.
        back->setReadBufferSize(0);
        QVERIFY(waitFor([&] {
            back->readAll();
            return back->state() == QAbstractSocket::UnconnectedState;
        }));
    }

    // A connection that never sends a handshake is closed after the timeout and is never
    // connected back; the next initiator gets a session, and the connections that come during
    // that session neither end it nor are taken for the partner.
    void silentConnectionDoesNotHoldTheLink()
    {
        NetCopy a(QStringLiteral("Ана"), true);
        const int base = freeBasePort();
        QVERIFY(base);
        QVERIFY(a.startTwoOnComp(base, false));
        const int timeout = 300;
        a.link.setHandshakeTimeout(timeout);
        BackListener back;
        QVERIFY(back.listen(base + Connection::TwoOnCompShift));

        QTcpSocket silent;
        QElapsedTimer clock;
        clock.start();
        silent.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return a.link.incomingConnections() == 1; }));
        QVERIFY(!a.link.gameSocketActive());
        QVERIFY(waitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY2(clock.elapsed() >= timeout - 50, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(waitFor(
            [&] { return !a.link.gameSocketActive() && a.link.incomingConnections() == 0; }));
        QVERIFY(back.accepted.empty());

        QTcpSocket initiator;
        initiator.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return initiator.state() == QAbstractSocket::ConnectedState; }));
        initiator.write(encodeRecord(makeRecord("a", QStringLiteral("Борис"), Tabla)));
        QVERIFY(waitFor([&] { return a.engine.sessionActive(); }));
        QVERIFY(waitFor([&] { return back.accepted.size() == 1; }));
        QVERIFY(waitFor([&] { return back.accepted[0]->bytesAvailable() > 0; }));
        QCOMPARE(a.link.incomingCount(), 1);

        QTcpSocket third;
        third.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
        QVERIFY(waitFor([&] { return third.state() == QAbstractSocket::UnconnectedState; }));
        QTest::qWait(3 * timeout);
        QVERIFY(a.engine.sessionActive());
        QCOMPARE(a.link.incomingConnections(), 1);
        QCOMPARE(initiator.state(), QAbstractSocket::ConnectedState);
        QVERIFY(a.link.gameSocketOpen());
        initiator.write(encodeRecord(makeRecord("c", "още тук")));
        QVERIFY(waitFor([&] { return a.host.partnerLines.contains(QStringLiteral("още тук")); }));
        QVERIFY2(a.ui.warnings.isEmpty(), qPrintable(a.ui.warnings.join('\n')));
    }

    // Both connections of a session probe an idle partner, so one whose computer vanished
    // is found in about 30 s.
    void keepAliveOnBothConnections()
    {
        FakeSession s;
        const QString failed = s.open();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const std::pair<const char *, QTcpSocket *> sockets[] {
            { "outgoing", s.a.link.gameSocket() }, { "incoming", s.a.link.incomingSocket(0) }
        };
        for (const auto &[which, socket] : sockets) {
            QVERIFY2(socket, which);
            QVERIFY2(SocketOption(socket, SOL_SOCKET, SO_KEEPALIVE) == 1, which);
            const int idle = SocketOption(socket, IPPROTO_TCP, TCP_KEEPIDLE);
            const int interval = SocketOption(socket, IPPROTO_TCP, TCP_KEEPINTVL);
            const int probes = SocketOption(socket, IPPROTO_TCP, TCP_KEEPCNT);
            QVERIFY2(idle > 0 && interval > 0 && probes > 0, which);
            // The system's defaults (2 h idle) would hold a dead partner for hours.
            QVERIFY2(idle + interval * probes <= 40,
                qPrintable(QStringLiteral("%1: %2 + %3 * %4 s")
                               .arg(QLatin1String(which))
                               .arg(idle)
                               .arg(interval)
                               .arg(probes)));
        }
    }

    // The partner leaves and connects again at once, 50 times, before this copy's tick has
    // run the session end: every new connection is taken as the partner and gets a session.
    void quickReconnectionsAreNeverRefused()
    {
        NetCopy a(QStringLiteral("Ана"));
        const int base = freeBasePort();
        QVERIFY(base);
        QVERIFY(a.startTwoOnComp(base, false));
        BackListener back;
        QVERIFY(back.listen(base + Connection::TwoOnCompShift));

        std::vector<std::unique_ptr<QTcpSocket>> initiators;
        for (int i = 0; i < 50; ++i) {
            const QByteArray round = QByteArray::number(i);
            initiators.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket &out = *initiators.back();
            out.connectToHost(QHostAddress::LocalHost, quint16(a.link.serverPort()));
            QVERIFY2(
                waitFor([&] { return out.state() == QAbstractSocket::ConnectedState; }), round);
            out.write(encodeRecord(makeRecord("a", QStringLiteral("Борис"), Tabla)));
            // A connects back and answers there.
            QVERIFY2(waitFor([&] {
                return back.accepted.size() == size_t(i + 1)
                    && back.accepted[size_t(i)]->bytesAvailable() > 0;
            }),
                round);
            QVERIFY2(a.engine.sessionActive(), round);
            QCOMPARE(a.link.incomingCount(), 1);
            // The partner's program goes: both its connections close, and A sees them close
            // without a tick in between.
            out.abort();
            back.accepted[size_t(i)]->abort();
            QVERIFY2(waitFor([&] {
                return a.link.incomingConnections() == 0 && !a.link.gameSocketActive();
            }),
                round);
        }
        for (int t = 0; t < 5; ++t) {
            a.tick();
            QCoreApplication::processEvents();
        }
        QVERIFY(!a.engine.sessionActive());
        QVERIFY(waitFor([&] { return !a.link.warningPending(); }));
        for (const QString &warning : std::as_const(a.ui.warnings))
            QCOMPARE(warning, LinkTexts::LinkLostText);
        QVERIFY(!a.ui.warnings.isEmpty());
        QCOMPARE(a.ui.deepestWarning, 1);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
