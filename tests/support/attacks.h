// Hostile and honest partners against the built program, run as a separate process over
// real sockets, and the figures of that process seen from outside.
//
// The partner runs inside a network namespace (netns.h) as its own process, driven line by
// line on its standard input; each command answers one line on its standard output, "ok
// <command> key=value ..." or "fail <command> <why>":
//
//   sessions N     N sessions, each begun and ended by the partner
//   honest N       N sessions with chat lines and an opening throw before the partner leaves
//   flood-out MB   MB megabytes written on the program's own outgoing connection (the one it
//                  opened back to the partner), in a running session
//   chat MB        MB megabytes of chat lines in one session
//   unread S       S seconds of 8-byte handshakes while the program's answers are never read
//   holder         a silent connection is held open while another initiator calls; the
//                  initiator is answered at once, the silent one closed by its own timeout
//   hold / drop    a session that stays open (for a partner that vanishes from the network:
//                  the driver takes the namespace's link down) / its sockets dropped
//   reconnect N    N sessions, each partner leaving and the next calling at once
//   probe          one fresh handshake; answers how long the reply took (ms=...)
//
// The driver side (AttackRun) starts the program in a home of its own, warms it up, notes its
// baseline (resident memory, descriptors, sockets) and after every attack waits for the
// descriptors and sockets to return to that baseline and probes it with a fresh handshake.
#pragma once

#include "netns.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tabla::testsupport {

// Partner mode: runs the partner until its standard input ends or says "quit". The exit
// code is 0 unless the partner could not listen.
int runAttackPartner(const QString &programAddress, const QString &partnerAddress, int port);

// Arguments of partner mode: `<program> --partner <program address> <partner address> <port>`.
bool isPartnerMode(int argc, char *argv[]);
int runAttackPartner(int argc, char *argv[]);

// What the system says of a running process.
struct ProcessFigures
{
    qint64 residentKb = -1; // VmRSS
    int descriptors = -1; // entries of /proc/<pid>/fd
    int sockets = -1; // of which sockets
    bool valid() const { return residentKb >= 0 && descriptors >= 0; }
    QString describe() const;
};
ProcessFigures processFigures(qint64 pid);

// The built program on the offscreen platform, with its settings store, lock and runtime
// directory in a home of its own (its stored name filled in, so no first-start box opens).
// Its standard output and error go to a file.
class ProgramProcess
{
public:
    ProgramProcess() = default;
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    // extraEnvironment: NAME=value entries added to the program's environment.
    bool start(const QString &path, int port, const QStringList &extraEnvironment, QString &why);
    qint64 pid() const;
    bool alive() const;
    // Everything it printed so far.
    QByteArray output() const;
    // A sanitizer's report in its output (empty when none).
    QString sanitizerReport() const;
    void stop();

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_outputPath;
};

// The partner process inside the namespace.
class PartnerProcess
{
public:
    ~PartnerProcess();
    // executable is run as `executable --partner <program address> <partner address> <port>`.
    bool start(const Namespace &ns, const QString &executable, int port, QString &why);
    // Sends one command and waits for its answer line; empty when none came in time.
    QString command(const QString &line, int timeoutMs);
    QByteArray leftOutput();

private:
    QProcess m_process;
    QByteArray m_buffer;
};

// One attack and what followed it.
struct AttackStep
{
    QString command;
    QString answer; // the partner's answer line
    bool attackOk = false; // the partner answered "ok"
    bool alive = false; // the program still runs
    bool settled = false; // descriptors and sockets back to the baseline
    qint64 settleMs = -1; // how long that took after the attack
    qint64 probeMs = -1; // the fresh handshake's reply time; -1 when none came
    ProcessFigures after; // once settled, after the probe
    QString sanitizer; // a sanitizer's report, if the program printed one
    // Empty when everything held; otherwise what did not.
    QString problem() const;
    QString describe() const;
};

// The value of key=... in an answer line; empty when absent.
QString answerValue(const QString &answer, const QString &key);

class AttackRun
{
public:
    AttackRun(ProgramProcess &program, PartnerProcess &partner, Namespace &ns);

    // The first sessions (one honest, one probe), then the baseline. Empty when done.
    QString warmUp();
    const ProcessFigures &baseline() const { return m_baseline; }

    // One partner command, then settling and a probe.
    AttackStep run(const QString &command, int timeoutMs, int settleMs = 20000);
    // A partner that vanishes from the network during a session (its link taken down) and
    // comes back once the program has let go of its connections (maxGoneMs at most).
    // goneMs tells how long the program took to let go.
    AttackStep vanish(int maxGoneMs, qint64 *goneMs);

    // Waits until the sockets are back at the baseline and the descriptors at most there;
    // its time, or -1.
    qint64 settle(int maxMs);

private:
    AttackStep finish(AttackStep step, int settleMs);

    ProgramProcess &m_program;
    PartnerProcess &m_partner;
    Namespace &m_ns;
    ProcessFigures m_baseline;
};

// A port from the program's range that nothing here listens on right now.
int freeProgramPort();

} // namespace tabla::testsupport
