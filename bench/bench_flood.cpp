// How long a copy's event loop stalls while a peer floods one of its accepted connections with
// 10 MB of random bytes. Target: no gap of more than 50 ms between two ticks of a 1 ms timer.
//
// The flooding peer runs in a thread of its own with a plain blocking socket, so the time it
// spends writing is not charged to the copy's event loop. Prints the longest gap of each
// round and the throughput; exits non-zero when the median round misses the target.
#include "engine/engine.h"
#include "link/connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tabla;

namespace {

constexpr qsizetype FloodBytes = 10 * 1024 * 1024;
constexpr int Rounds = 5;
constexpr qint64 TargetMs = 50;

class Host : public EngineHost
{
public:
    bool endSeen = false;
    void showPartnerLine(const QString &line) override
    {
        if (line == QLatin1String("end"))
            endSeen = true;
    }
};

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void Flood(int port, const QByteArray &bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), 0);
            if (n <= 0)
                break;
            sent += n;
        }
    }
    ::close(fd);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    QByteArray flood(FloodBytes, Qt::Uninitialized);
    QRandomGenerator rng(20261215);
    rng.fillRange(reinterpret_cast<quint32 *>(flood.data()), flood.size() / 4);
    Record end;
    end.setCommand("c");
    end.setText("end");
    flood += '\x1d' + encodeRecord(end);

    std::vector<qint64> gaps;
    for (int round = 0; round < Rounds; ++round) {
        Host host;
        Engine engine(&host);
        engine.drawBoard();
        Connection link(engine);
        const int port = freePort() + 5000;
        link.start(port, false);
        link.startListening();
        // The copy connects back to the flooding peer's address on its client port, and
        // handles records only once that connection is open: a silent listener stands in for
        // the peer's server there.
        link.setTwoOnComp(true);
        QTcpServer peerServer;
        peerServer.listen(QHostAddress::LocalHost, quint16(link.clientPort()));

        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            if (host.endSeen)
                app.quit();
        });
        // The engine's own timer, as the game window runs it.
        QTimer tick;
        tick.setInterval(16);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (engine.timerEnabled())
                engine.tick();
        });
        QTimer::singleShot(30000, &app, &QCoreApplication::quit);

        clock.start();
        beat.start();
        tick.start();
        std::thread peer(Flood, link.serverPort(), flood);
        app.exec();
        peer.join();
        const qint64 total = clock.elapsed();
        std::printf("round %d: longest gap %lld ms, %lld ms for %lld bytes (%.0f MB/s)%s\n",
            round + 1, static_cast<long long>(longest), static_cast<long long>(total),
            static_cast<long long>(flood.size()), flood.size() / 1e3 / std::max<qint64>(total, 1),
            host.endSeen ? "" : " - the closing record did not arrive");
        gaps.push_back(longest);
    }
    std::sort(gaps.begin(), gaps.end());
    const qint64 median = gaps[gaps.size() / 2];
    std::printf("median longest gap %lld ms (target under %lld ms)\n",
        static_cast<long long>(median), static_cast<long long>(TargetMs));
    return median <= TargetMs ? 0 : 1;
}
