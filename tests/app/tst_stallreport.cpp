// The event loop's stall report: a handler that holds the loop is named, with the part of the
// stall the program ran and the part it slept, and one that deletes its own receiver is named
// without touching the deleted object.
#include "stallreport.h"

#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>

using namespace tabla;

namespace {

// Spins until this thread has used the given CPU time.
void runFor(qint64 ms)
{
    timespec start {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (;;) {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        const qint64 used = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (used >= ms)
            return;
    }
}

void sleepFor(qint64 ms)
{
    const timespec span { time_t(ms / 1000), long(ms % 1000) * 1000000 };
    nanosleep(&span, nullptr);
}

// Spends its time in an event sent to it from inside another handler.
class NestedReceiver : public QObject
{
    Q_OBJECT

public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User) {
            runFor(80);
            return true;
        }
        return QObject::event(event);
    }
};

// The object whose handlers hold the loop; its class names the handler in the report.
class HoldingOwner : public QObject
{
    Q_OBJECT

public:
    enum class Hold { Run, Sleep, RunWhenDeleted, RunNested };

    HoldingOwner(Hold hold, QObject *parent = nullptr)
        : QObject(parent)
        , m_hold(hold)
    {
    }
    ~HoldingOwner() override
    {
        if (m_hold == Hold::RunWhenDeleted)
            runFor(HoldMs);
    }

    static constexpr qint64 HoldMs = 80;

    // A timer of this object's own: a stall in its timeout is named after the owner.
    void startSoon()
    {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] {
            switch (m_hold) {
            case Hold::Run:
                runFor(HoldMs);
                break;
            case Hold::Sleep:
                sleepFor(HoldMs);
                break;
            case Hold::RunWhenDeleted:
                deleteLater();
                break;
            case Hold::RunNested: {
                // The time goes in an event sent to another object: the report names both.
                QEvent event(QEvent::User);
                m_nested = std::make_unique<NestedReceiver>();
                QCoreApplication::sendEvent(m_nested.get(), &event);
                break;
            }
            }
        });
        timer->start(20);
    }

private:
    Hold m_hold;
    std::unique_ptr<NestedReceiver> m_nested;
};

struct StallLine
{
    qint64 late = -1;
    qint64 running = -1;
    qint64 waiting = -1;
    qint64 asleep = -1;
    QString handlers;
};

StallLine parse(const QString &line)
{
    static const QRegularExpression format(QStringLiteral(
        "^loop stall (\\d+) ms: (\\d+) ms running, (\\d+) ms waiting for a CPU, (\\d+) ms "
        "asleep; (.*); ended at \\d+ ms$"));
    const auto match = format.match(line);
    if (!match.hasMatch())
        return {};
    return { match.captured(1).toLongLong(), match.captured(2).toLongLong(),
        match.captured(3).toLongLong(), match.captured(4).toLongLong(), match.captured(5) };
}

} // namespace

class TestStallReport : public QObject
{
    Q_OBJECT

private slots:
    void namesTheHandler_data();
    void namesTheHandler();
    void windowLine();
};

void TestStallReport::namesTheHandler_data()
{
    QTest::addColumn<int>("hold");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("handlers");

    const QString timer = QStringLiteral("longest handler \\d+ ms in Timer to QTimer < \\S*HoldingOwner");
    QTest::newRow("running") << int(HoldingOwner::Hold::Run) << true << timer + u'$';
    QTest::newRow("asleep") << int(HoldingOwner::Hold::Sleep) << false << timer + u'$';
    // The receiver is gone when the handler returns: its name was taken before.
    QTest::newRow("receiver deleted by its handler")
        << int(HoldingOwner::Hold::RunWhenDeleted) << true
        << QStringLiteral("longest handler \\d+ ms in DeferredDelete to \\S*HoldingOwner$");
    QTest::newRow("nested") << int(HoldingOwner::Hold::RunNested) << true
                            << timer + QStringLiteral(", within it \\d+ ms in User to \\S*NestedReceiver$");
}

void TestStallReport::namesTheHandler()
{
    QFETCH(int, hold);
    QFETCH(bool, running);
    QFETCH(QString, handlers);

    auto *app = static_cast<TimedApplication *>(QCoreApplication::instance());
    QStringList lines;
    auto reporter = std::make_unique<StallReporter>(
        nullptr, [&lines](const QString &line) { lines << line; });
    app->setStallReporter(reporter.get());

    QPointer<HoldingOwner> owner = new HoldingOwner(HoldingOwner::Hold(hold));
    owner->startSoon();
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    app->setStallReporter(nullptr);
    delete owner.data();

    // The machine may add stalls of its own; the one the handler made names it.
    const QRegularExpression expected(handlers);
    QVERIFY(expected.isValid());
    const QString all = lines.join(QLatin1Char('\n'));
    StallLine found;
    for (const QString &line : std::as_const(lines)) {
        const StallLine stall = parse(line);
        if (stall.late >= 0 && expected.match(stall.handlers).hasMatch())
            found = stall;
    }
    QVERIFY2(found.late >= HoldingOwner::HoldMs - 15, qPrintable(all));
    if (running)
        QVERIFY2(found.running >= HoldingOwner::HoldMs - 5, qPrintable(all));
    else
        QVERIFY2(found.running < 20 && found.asleep >= HoldingOwner::HoldMs - 15, qPrintable(all));
}

// Every 10 s a line with the longest stalls; its running figure is the program's own work.
void TestStallReport::windowLine()
{
    auto *app = static_cast<TimedApplication *>(QCoreApplication::instance());
    QStringList lines;
    auto reporter = std::make_unique<StallReporter>(
        nullptr, [&lines](const QString &line) { lines << line; });
    app->setStallReporter(reporter.get());
    HoldingOwner owner(HoldingOwner::Hold::Run);
    owner.startSoon();
    static const QRegularExpression window(QStringLiteral(
        "^loop stall max (\\d+) ms in the last 10 s \\((\\d+) ms not waiting for a CPU, (\\d+) ms "
        "running\\), (\\d+) ms overall \\((\\d+) ms not waiting for a CPU, (\\d+) ms running\\)$"));
    QRegularExpressionMatch match;
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(lines.cbegin(), lines.cend(),
            [&match](const QString &line) { return (match = window.match(line)).hasMatch(); }),
        StallReporter::WindowMs + 5000);
    app->setStallReporter(nullptr);
    QVERIFY2(match.captured(1).toLongLong() >= HoldingOwner::HoldMs - 15, qPrintable(match.captured(0)));
    QVERIFY2(match.captured(3).toLongLong() >= HoldingOwner::HoldMs - 15, qPrintable(match.captured(0)));
    QCOMPARE(match.captured(4).toLongLong(), reporter->longestMs());
    QCOMPARE(match.captured(6).toLongLong(), reporter->longestWorkMs());
}

int main(int argc, char *argv[])
{
    TimedApplication app(argc, argv);
    TestStallReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stallreport.moc"
