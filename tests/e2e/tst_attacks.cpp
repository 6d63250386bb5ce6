// Nothing a partner sends can crash, bloat or lock out the program: the built program runs as
// a process, and a hostile partner attacks it over real sockets from a network namespace
// joined to this one by a veth pair (attacks.h, netns.h). Message boxes really open (the
// offscreen platform) and nobody closes them: the program must go on answering behind them.
//
// After every attack: the process is alive, printed no sanitizer report, its descriptors and
// sockets are back at their baseline, and a fresh handshake is answered. The counts are
// scaled down from the soak benchmark (scripts/bench-soak.sh) so the run stays short in a
// sanitizer build; the reply times and memory figures are printed, not judged, since they
// mean little there.
//
// Needs root and iproute2; skipped with a message where no network namespace can be made.
#include "attacks.h"
#include "program.h"

#include <QApplication>
#include <QTest>
#include <memory>

using namespace tabla::testsupport;

namespace {

// A fresh handshake must be answered within this long even in a sanitizer build on a busy
// computer; the benchmark's figure for a release build is 50 ms.
constexpr qint64 GenerousReplyMs = 2000;

} // namespace

class TestAttacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sessionsBegunAndEndedByThePartner();
    void floodOnTheProgramsOwnConnection();
    void chatFlood();
    void answersNeverRead();
    void silentHolderWhileAnotherInitiatorCalls();
    void vanishedPartnerAndItsReturn();
    void quickReconnections();
    void cleanupTestCase();

private:
    void check(const AttackStep &step);

    std::unique_ptr<Namespace> m_ns;
    std::unique_ptr<ProgramProcess> m_program;
    std::unique_ptr<PartnerProcess> m_partner;
    std::unique_ptr<AttackRun> m_run;
};

void TestAttacks::initTestCase()
{
    m_ns = std::make_unique<Namespace>(QStringLiteral("at"));
    TABLA_SET_UP_NAMESPACE(*m_ns);
    const int port = freeProgramPort();
    QVERIFY(port != 0);
    QString problem;
    m_program = std::make_unique<ProgramProcess>();
    QVERIFY2(m_program->start(programPath(), port, {}, problem), qPrintable(problem));
    m_partner = std::make_unique<PartnerProcess>();
    QVERIFY2(m_partner->start(*m_ns, QCoreApplication::applicationFilePath(), port, problem),
        qPrintable(problem));
    m_run = std::make_unique<AttackRun>(*m_program, *m_partner, *m_ns);
    problem = m_run->warmUp();
    QVERIFY2(problem.isEmpty(), qPrintable(problem + "\nprogram:\n" + m_program->output()));
    qInfo("baseline: %s", qPrintable(m_run->baseline().describe()));
}

void TestAttacks::check(const AttackStep &step)
{
    qInfo("%s", qPrintable(step.describe()));
    const QString problem = step.problem();
    QVERIFY2(problem.isEmpty(),
        qPrintable(step.describe() + "\n" + problem + "\nprogram:\n" + m_program->output()));
    QVERIFY2(step.probeMs <= GenerousReplyMs, qPrintable(step.describe()));
}

// Each session: the partner connects, is connected back, shakes hands and hangs up; the
// program ends the session, shows its link-lost box (the first one stays open) and closes
// its connection back.
void TestAttacks::sessionsBegunAndEndedByThePartner()
{
    const AttackStep step = m_run->run(QStringLiteral("sessions 300"), 300000);
    check(step);
    QCOMPARE(answerValue(step.answer, QStringLiteral("count")), QStringLiteral("300"));
}

// The program never reads its outgoing connection; what the partner writes there is dropped
// as it comes, and the session goes on.
void TestAttacks::floodOnTheProgramsOwnConnection()
{
    check(m_run->run(QStringLiteral("flood-out 50"), 300000));
}

void TestAttacks::chatFlood()
{
    // The partner's connection closes once every line it sent has been read, a few at a time
    // between the program's other work: under the sanitizers on a busy machine that takes
    // longer than the other attacks' 20 s.
    check(m_run->run(QStringLiteral("chat 2"), 300000, 120000));
}

// Handshakes of eight bytes each, and the answers never read: the program gives the session
// up once its unwritten answers pass their bound, and the partner starts again.
void TestAttacks::answersNeverRead()
{
    const AttackStep step = m_run->run(QStringLiteral("unread 10"), 120000);
    check(step);
    QVERIFY2(answerValue(step.answer, QStringLiteral("handshakes")).toLongLong() > 0,
        qPrintable(step.answer));
}

// A silent connection used to hold the link: another initiator was refused until the program
// let the holder go (the handshake timeout, 10 s). Now the initiator is answered while the
// holder waits, well within that timeout, and the holder still goes by it.
void TestAttacks::silentHolderWhileAnotherInitiatorCalls()
{
    const AttackStep step = m_run->run(QStringLiteral("holder"), 120000);
    check(step);
    const qint64 after = answerValue(step.answer, QStringLiteral("answeredAfterMs")).toLongLong();
    QVERIFY2(after > 0 && after < 8000, qPrintable(step.answer));
}

// The partner's computer vanishes during a session (its link goes down: no close, no reset).
// TCP keepalive ends the dead session in about 30 s; the partner comes back and is taken.
void TestAttacks::vanishedPartnerAndItsReturn()
{
    qint64 gone = -1;
    const AttackStep step = m_run->vanish(60000, &gone);
    check(step);
    qInfo("the vanished partner's connections were let go after %lld ms", gone);
    QVERIFY2(gone > 0 && gone < 60000, qPrintable(step.answer));
}

// The partner leaves (both connections closed at once) and the next one calls at once.
void TestAttacks::quickReconnections()
{
    check(m_run->run(QStringLiteral("reconnect 50"), 300000));
}

void TestAttacks::cleanupTestCase()
{
    if (!m_program)
        return;
    const ProcessFigures end = processFigures(m_program->pid());
    if (end.valid())
        qInfo("resident memory %lld kB at the baseline, %lld kB at the end (%+lld kB)",
            m_run ? m_run->baseline().residentKb : -1LL, end.residentKb,
            m_run ? end.residentKb - m_run->baseline().residentKb : 0LL);
    m_partner.reset();
    m_program.reset();
    m_run.reset();
    m_ns.reset();
}

int main(int argc, char *argv[])
{
    if (isPartnerMode(argc, argv))
        return runAttackPartner(argc, argv);
    QApplication app(argc, argv);
    TestAttacks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_attacks.moc"
