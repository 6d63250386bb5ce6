// Asking the router to forward the port, with a router that the test plays: the requests run
// on the worker thread, one at a time and in order; the GUI thread never waits for them; the
// mapping follows the check box and the port and is removed at the end.
#include "link/router.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

using namespace tabla;

namespace {

// What the test's router was asked, in order, and how it answers. Shared with the test, so it
// outlives the Router that owns the backend.
struct RouterScript
{
    struct Call
    {
        QString action; // "add" or "remove"
        int port = 0;
        QThread *thread = nullptr;
    };

    QMutex mutex;
    std::vector<Call> calls;
    RouterReply reply { RouterReply::Outcome::Mapped, QStringLiteral("198.51.100.7"),
        QStringLiteral("UPnP"), 0 };
    int addMs = 0; // how long an add takes
    int removeMs = 0;
    // While held, every call waits for a release before it answers.
    bool gated = false;
    QSemaphore gate;
    int active = 0; // calls running right now
    int mostActive = 0;

    void setGated(bool on)
    {
        QMutexLocker lock(&mutex);
        gated = on;
    }
    int running()
    {
        QMutexLocker lock(&mutex);
        return active;
    }
    std::vector<Call> log()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
    QStringList actions()
    {
        QStringList list;
        for (const Call &call : log())
            list << call.action + QLatin1Char(' ') + QString::number(call.port);
        return list;
    }
};

class ScriptedBackend : public RouterBackend
{
public:
    explicit ScriptedBackend(std::shared_ptr<RouterScript> script)
        : m_script(std::move(script))
    { }
    RouterReply addMapping(int port) override
    {
        return run(QStringLiteral("add"), port, m_script->addMs);
    }
    void removeMapping(int port) override
    {
        run(QStringLiteral("remove"), port, m_script->removeMs);
    }

private:
    RouterReply run(const QString &action, int port, int ms)
    {
        bool gated = false;
        {
            QMutexLocker lock(&m_script->mutex);
            m_script->calls.push_back({ action, port, QThread::currentThread() });
            m_script->mostActive = std::max(m_script->mostActive, ++m_script->active);
            gated = m_script->gated;
        }
        if (gated)
            m_script->gate.acquire();
        if (ms > 0)
            QThread::msleep(ulong(ms));
        QMutexLocker lock(&m_script->mutex);
        --m_script->active;
        return m_script->reply;
    }

    std::shared_ptr<RouterScript> m_script;
};

Router::BackendFactory backendFor(const std::shared_ptr<RouterScript> &script)
{
    return [script] { return std::make_unique<ScriptedBackend>(script); };
}

} // namespace

class TestRouter : public QObject
{
    Q_OBJECT

private slots:
    void boxOnAsksTheRouterOnTheWorkerThread()
    {
        auto script = std::make_shared<RouterScript>();
        Router router(backendFor(script));
        router.setPort(40000);
        QVERIFY(script->log().empty());
        QCOMPARE(router.state(), Router::State::Off);
        QVERIFY(router.statusText().isEmpty());

        router.setEnabled(true);
        QCOMPARE(router.state(), Router::State::Asking);
        QCOMPARE(router.statusText(), QStringLiteral("Питам рутера да отвори порт 40000..."));
        QVERIFY(router.publicAddress().isEmpty());

        QTRY_COMPARE(router.state(), Router::State::Open);
        QCOMPARE(router.publicAddress(), QStringLiteral("198.51.100.7"));
        QCOMPARE(router.statusText(), QStringLiteral("Рутерът отвори порт 40000 (UPnP)."));
        const auto calls = script->log();
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].action, QStringLiteral("add"));
        QCOMPARE(calls[0].port, 40000);
        QVERIFY(calls[0].thread != QThread::currentThread());
    }

    void noPortNoRequest()
    {
        // A second copy listens on no port: the box alone asks nothing.
        auto script = std::make_shared<RouterScript>();
        Router router(backendFor(script));
        router.setEnabled(true);
        QTest::qWait(50);
        QVERIFY(script->log().empty());
        QCOMPARE(router.state(), Router::State::Off);
        QCOMPARE(router.requestsInFlight(), 0);
    }

    void routerThatSaysNo_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("status");
        QTest::newRow("no router answers")
            << int(RouterReply::Outcome::NoRouter) << int(Router::State::NoRouter)
            << "Не намерих рутер, който да отваря портове.";
        QTest::newRow("the router refuses")
            << int(RouterReply::Outcome::Refused) << int(Router::State::Refused)
            << "Рутерът отказа да отвори порт 35000.";
    }
    void routerThatSaysNo()
    {
        QFETCH(int, outcome);
        QFETCH(int, state);
        QFETCH(QString, status);
        auto script = std::make_shared<RouterScript>();
        // Even a public address in the answer is not shown when nothing was mapped.
        script->reply.outcome = RouterReply::Outcome(outcome);
        Router router(backendFor(script));
        router.setPort(35000);
        router.setEnabled(true);
        QTRY_COMPARE(router.state(), Router::State(state));
        QCOMPARE(router.statusText(), status);
        QVERIFY(router.publicAddress().isEmpty());
        // It is asked once: no retrying on its own.
        QTest::qWait(50);
        QCOMPARE(script->actions(), QStringList { QStringLiteral("add 35000") });

        // Unticked after a failure: quiet again, and the router is told to forget the port
        // in case an answer got lost.
        router.setEnabled(false);
        QCOMPARE(router.state(), Router::State::Off);
        QVERIFY(router.statusText().isEmpty());
        QTRY_COMPARE(router.requestsInFlight(), 0);
        QVERIFY(router.statusText().isEmpty());
    }

    void boxOffRemovesTheMapping()
    {
        auto script = std::make_shared<RouterScript>();
        Router router(backendFor(script));
        router.setPort(40000);
        router.setEnabled(true);
        QTRY_COMPARE(router.state(), Router::State::Open);

        router.setEnabled(false);
        QCOMPARE(router.state(), Router::State::Off);
        QVERIFY(router.publicAddress().isEmpty());
        QCOMPARE(router.statusText(), QStringLiteral("Затварям порта в рутера..."));
        QTRY_COMPARE(router.statusText(), QStringLiteral("Портът в рутера е затворен."));
        QCOMPARE(script->actions(),
            (QStringList { QStringLiteral("add 40000"), QStringLiteral("remove 40000") }));
    }

    void portChangeMovesTheMapping_data()
    {
        QTest::addColumn<int>("newPort");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<int>("state");
        QTest::newRow("two-copies switch")
            << 35000 << QStringList { "add 40000", "remove 40000", "add 35000" }
            << int(Router::State::Open);
        QTest::newRow("listening stopped")
            << 0 << QStringList { "add 40000", "remove 40000" } << int(Router::State::Off);
    }
    void portChangeMovesTheMapping()
    {
        QFETCH(int, newPort);
        QFETCH(QStringList, actions);
        QFETCH(int, state);
        auto script = std::make_shared<RouterScript>();
        Router router(backendFor(script));
        router.setPort(40000);
        router.setEnabled(true);
        QTRY_COMPARE(router.state(), Router::State::Open);
        router.setPort(newPort);
        QTRY_COMPARE(router.requestsInFlight(), 0);
        QCOMPARE(script->actions(), actions);
        QCOMPARE(router.state(), Router::State(state));
    }

    void answerForAnOldWishIsIgnored()
    {
        // The box goes off and on again while the first request still waits for the router:
        // the first answer must not be taken for the second request, and every request runs
        // alone, in the order it was made.
        auto script = std::make_shared<RouterScript>();
        script->setGated(true);
        Router router(backendFor(script));
        router.setPort(40000);
        router.setEnabled(true);
        QTRY_COMPARE(script->log().size(), size_t(1));
        router.setEnabled(false);
        router.setPort(45000);
        router.setEnabled(true);
        QCOMPARE(router.state(), Router::State::Asking);

        script->gate.release(); // the first add answers
        QTest::qWait(100);
        QCOMPARE(router.state(), Router::State::Asking);
        QVERIFY(router.publicAddress().isEmpty());

        script->gate.release(2); // the removal, then the add for the new port
        QTRY_COMPARE(router.state(), Router::State::Open);
        QCOMPARE(router.statusText(), QStringLiteral("Рутерът отвори порт 45000 (UPnP)."));
        QCOMPARE(script->actions(),
            (QStringList { QStringLiteral("add 40000"), QStringLiteral("remove 40000"),
                QStringLiteral("add 45000") }));
        QCOMPARE(script->mostActive, 1);
    }

    void leaseIsRenewedBeforeItRunsOut()
    {
        auto script = std::make_shared<RouterScript>();
        script->reply.leaseSeconds = 2;
        Router router(backendFor(script));
        router.setPort(40000);
        router.setEnabled(true);
        QTRY_COMPARE(router.state(), Router::State::Open);
        QSignalSpy changes(&router, &Router::changed);
        // Renewed after half the lease, without the status line going back to "asking".
        QTRY_COMPARE_WITH_TIMEOUT(script->log().size(), size_t(2), 5000);
        QCOMPARE(script->actions().last(), QStringLiteral("add 40000"));
        QTRY_COMPARE(router.requestsInFlight(), 0);
        QCOMPARE(router.state(), Router::State::Open);
        QCOMPARE(router.statusText(), QStringLiteral("Рутерът отвори порт 40000 (UPnP)."));
    }

    void endRemovesTheMapping()
    {
        auto script = std::make_shared<RouterScript>();
        {
            Router router(backendFor(script));
            router.setPort(40000);
            router.setEnabled(true);
            QTRY_COMPARE(router.state(), Router::State::Open);
        }
        QCOMPARE(script->actions(),
            (QStringList { QStringLiteral("add 40000"), QStringLiteral("remove 40000") }));
    }

    void endWhileTheRouterIsAskedRemovesAfterIt()
    {
        // The program ends while the add still waits for the router: the removal follows it.
        auto script = std::make_shared<RouterScript>();
        script->addMs = 300;
        {
            Router router(backendFor(script));
            router.setPort(40000);
            router.setEnabled(true);
            QTRY_COMPARE(script->log().size(), size_t(1));
        }
        QCOMPARE(script->actions(),
            (QStringList { QStringLiteral("add 40000"), QStringLiteral("remove 40000") }));
    }

    void endDoesNotWaitForeverForASilentRouter()
    {
        auto script = std::make_shared<RouterScript>();
        QElapsedTimer clock;
        {
            Router router(backendFor(script));
            router.setPort(40000);
            router.setEnabled(true);
            QTRY_COMPARE(router.state(), Router::State::Open);
            script->setGated(true); // the removal never gets an answer
            clock.start();
        }
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= Router::ExitWaitMs - 100 && waited < Router::ExitWaitMs + 2000,
            qPrintable(QString::number(waited)));
        script->gate.release(); // the left-behind worker finishes by itself
        QTRY_COMPARE(script->running(), 0);
    }

    void eventLoopTurnsWhileTheRouterTakesSeconds()
    {
        // A router that needs three seconds to answer: the GUI thread's timer keeps firing
        // all along. A blocked loop would show one gap as long as the request.
        auto script = std::make_shared<RouterScript>();
        script->addMs = 3000;
        Router router(backendFor(script));
        router.setPort(40000);

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        timer.start();
        router.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(router.state(), Router::State::Open, 10000);
        timer.stop();

        QVERIFY2(clock.elapsed() >= 3000, qPrintable(QString::number(clock.elapsed())));
        // Generous for a loaded machine, and far below the request's three seconds.
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QVERIFY2(ticks > 20, qPrintable(QString::number(ticks)));
    }
};

QTEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
