// The delaying proxy that stands in for a slow network where the kernel has no netem: what
// passes through it in either direction arrives no sooner than the delay, in the order it was
// written, and a close comes after the data written before it, delayed as well; a program
// behind it that connects back to where its partner seemed to come from reaches the partner.
#include "delayproxy.h"
#include "netcopies.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace tabla::testsupport;

namespace {

// A server on address that keeps the first connection made to it.
struct Target
{
    QTcpServer server;
    QTcpSocket *accepted = nullptr;

    bool listen(const QHostAddress &address, int port = 0)
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server,
            [this] { accepted = server.nextPendingConnection(); });
        return server.listen(address, quint16(port));
    }
    int port() const { return server.serverPort(); }
};

// Reads from socket until it holds `size` bytes or the time is up.
QByteArray readExactly(QTcpSocket *socket, qsizetype size, QByteArray &got, int ms = 10000)
{
    waitFor([&] {
        got += socket->readAll();
        return got.size() >= size;
    }, ms);
    return got;
}

} // namespace

class DelayProxyTest : public QObject
{
    Q_OBJECT

private slots:
    void delaysInOrder_data();
    void delaysInOrder();
    void connectBack();
    void unreachableTargetResets();
};

void DelayProxyTest::delaysInOrder_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("towardsTarget"); // which side writes and closes
    QTest::newRow("towards the target, 250 ms") << 250 << true;
    QTest::newRow("back from the target, 250 ms") << 250 << false;
    QTest::newRow("no delay, back from the target") << 0 << false;
}

void DelayProxyTest::delaysInOrder()
{
    QFETCH(int, delayMs);
    QFETCH(bool, towardsTarget);
    Target target;
    QVERIFY(target.listen(QHostAddress::LocalHost));
    DelayProxy proxy(delayMs, QHostAddress::LocalHost, target.port());
    QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(proxy.port()));
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(waitFor([&] { return target.accepted != nullptr; }, 5000));

    QTcpSocket *writer = towardsTarget ? &client : target.accepted;
    QTcpSocket *reader = towardsTarget ? target.accepted : &client;
    // Pieces written apart, so that each travels on its own and has a timer of its own.
    const QList<QByteArray> pieces { "first ", "second ", "third ", "and the last" };
    QElapsedTimer clock;
    clock.start();
    QByteArray got;
    qint64 lastWritten = 0;
    for (const QByteArray &piece : pieces) {
        if (piece != pieces.first())
            QTest::qWait(20);
        writer->write(piece);
        writer->flush();
        lastWritten = clock.elapsed();
        got += reader->readAll();
    }
    // Nothing has come before the delay (the last piece was written after 60 ms).
    if (delayMs > 0 && clock.elapsed() < delayMs)
        QVERIFY2(got.isEmpty(), got.constData());
    const QByteArray all = pieces.join();
    QCOMPARE(readExactly(reader, all.size(), got), all);
    QVERIFY2(clock.elapsed() >= lastWritten + delayMs - 2, qPrintable(QString::number(clock.elapsed())));

    // The close follows the data written before it, the delay after.
    bool closed = false;
    QObject::connect(reader, &QTcpSocket::disconnected, reader, [&] { closed = true; });
    writer->write("bye");
    clock.restart();
    writer->disconnectFromHost();
    QByteArray tail;
    QCOMPARE(readExactly(reader, 3, tail), QByteArray("bye"));
    QVERIFY(waitFor([&] { return closed; }, 10000));
    QVERIFY2(clock.elapsed() >= delayMs - 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(proxy.connectionsCarried(), 1);
}

// A program behind the proxy sees its partner at ::1; connecting back there reaches the
// partner's own port on the address the partner came from. Before any partner came, and
// after the partner stops listening, a connection back is closed at once.
void DelayProxyTest::connectBack()
{
    if (!hasIPv6Loopback())
        QSKIP("no IPv6 loopback (::1): the proxy's connection-back address");
    Target behind; // the program behind the proxy
    QVERIFY(behind.listen(QHostAddress::LocalHostIPv6));
    Target partnerServer; // the partner's listening port, on 127.0.0.1
    QVERIFY(partnerServer.listen(QHostAddress::LocalHost));
    const int backPort = partnerServer.port();
    DelayProxy proxy(100, QHostAddress::LocalHostIPv6, behind.port());
    QVERIFY(proxy.listen(QHostAddress::AnyIPv4, 0));
    QVERIFY(proxy.listenForConnectBack(QHostAddress::LocalHostIPv6, backPort));

    // No partner yet: nobody to go back to.
    {
        QTcpSocket early;
        early.connectToHost(QHostAddress::LocalHostIPv6, quint16(backPort));
        QVERIFY(waitFor([&] { return early.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QVERIFY(partnerServer.accepted == nullptr);
    }

    QTcpSocket partner;
    partner.connectToHost(QHostAddress::LocalHost, quint16(proxy.port()));
    QVERIFY(partner.waitForConnected(5000));
    QVERIFY(waitFor([&] { return behind.accepted != nullptr; }, 5000));
    QCOMPARE(behind.accepted->peerAddress(), QHostAddress(QHostAddress::LocalHostIPv6));

    QTcpSocket back;
    back.connectToHost(behind.accepted->peerAddress(), quint16(backPort));
    QVERIFY(back.waitForConnected(5000));
    QVERIFY(waitFor([&] { return partnerServer.accepted != nullptr; }, 5000));
    back.write("hello back");
    QByteArray got;
    QCOMPARE(readExactly(partnerServer.accepted, 10, got), QByteArray("hello back"));
    partnerServer.accepted->write("and again");
    got.clear();
    QCOMPARE(readExactly(&back, 9, got), QByteArray("and again"));

    // The partner no longer listens: a new connection back is closed at once.
    partnerServer.server.close();
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHostIPv6, quint16(backPort));
    QVERIFY(waitFor([&] { return refused.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QCOMPARE(proxy.connectionsCarried(), 3);
}

// The program behind the proxy does not listen: the connection the proxy accepted for it is
// closed at once.
void DelayProxyTest::unreachableTargetResets()
{
    Target gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    const int port = gone.port();
    gone.server.close();
    DelayProxy proxy(200, QHostAddress::LocalHost, port);
    QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(proxy.port()));
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(waitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QCOMPARE(client.error(), QAbstractSocket::RemoteHostClosedError);
}

QTEST_MAIN(DelayProxyTest)
#include "tst_delayproxy.moc"
