#include "attacks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace tabla::testsupport {

namespace {

// Partner side ----------------------------------------------------------------------------

// Records by hand, in Windows-1251: record = 0x10 [0x1A game] [0x1B command] [0x1C text] 0x1D.
const QByteArray GameTabla("\xD2\xE0\xE1\xEB\xE0"); // "Табла"
const QByteArray PartnerName("\xCF\xE8\xF0"); // "Пир"

QByteArray makeRecord(const QByteArray &game, const QByteArray &command, const QByteArray &text)
{
    QByteArray r("\x10");
    if (!game.isEmpty())
        r += '\x1A' + game;
    if (!command.isEmpty())
        r += '\x1B' + command;
    if (!text.isEmpty())
        r += '\x1C' + text;
    return r + '\x1D';
}

QByteArray Handshake()
{
    return makeRecord(GameTabla, "a", PartnerName);
}

// The smallest handshake: no game name, the command "a", a three-letter name. Eight bytes.
QByteArray TinyHandshake()
{
    // The literal is split because a \x escape takes in every hex digit that follows: "\x1Ba"
    // would be read as one escape, not as 1B and the letter a. The eight bytes are 10, 1B, a, 1C,
    // P, i, r and 1D.
    return QByteArray("\x10\x1B"
                      "a"
                      "\x1C"
                      "Pir"
                      "\x1D",
        8);
}

// Stdout is a pipe here and would be buffered in full; without the flush the answer would stay in
// this process while the other side waits for it.
void Say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// True once the peer has closed (or reset) the connection, whether or not unread bytes
// are still waiting before its close.
bool PeerClosed(QTcpSocket &socket)
{
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    // Asks the system directly, since Qt reports a close only after it has processed the socket.
    // POLLRDHUP shows the peer's close even with unread data in front of it, and the timeout of 0
    // makes this a look without waiting.
    pollfd p { int(socket.socketDescriptor()), short(POLLRDHUP), 0 };
    if (p.fd < 0)
        return true;
    // A failed poll proves nothing about the peer, so it counts as still open.
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// One link is a pair of connections, one made from each side: the partner's records go out on one
// and the program's answers arrive on the other. replyMs stays at -1 until a handshake has been
// answered.
struct Session
{
    std::unique_ptr<QTcpSocket> out; // to the program's server
    std::unique_ptr<QTcpSocket> in; // the program's connection back
    qint64 replyMs = -1;
};

class Partner
{
public:
    Partner(const QString &programAddress, int port)
        : m_program(programAddress)
        , m_port(quint16(port))
    { }

    bool listen(const QString &address, QString &why)
    {
        // Raises Qt's default limit of 30, so that connections left over from quick reconnections
        // do not keep a new one from being accepted.
        m_server.setMaxPendingConnections(64);
        if (m_server.listen(QHostAddress(address), m_port))
            return true;
        why = m_server.errorString();
        return false;
    }

    // Turns one command line into one answer line: "sessions 5" may give "ok sessions count=5
    // longestReplyMs=12 took=80". A missing or unreadable number becomes 0, so "sessions" alone
    // opens nothing and still answers ok.
    QString handle(const QString &line)
    {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return QStringLiteral("fail empty");
        const QString name = words[0];
        const int n = words.size() > 1 ? words[1].toInt() : 0;
        QString why;
        QString figures;
        bool ok = false;
        QElapsedTimer clock;
        clock.start();
        if (name == u"sessions")
            ok = sessions(n, false, why, figures);
        else if (name == u"honest")
            ok = sessions(n, true, why, figures);
        else if (name == u"flood-out")
            ok = floodOut(n, why, figures);
        else if (name == u"chat")
            ok = chat(n, why, figures);
        else if (name == u"unread")
            ok = unread(n, why, figures);
        else if (name == u"holder")
            ok = holder(why, figures);
        else if (name == u"hold")
            ok = hold(why);
        else if (name == u"drop")
            ok = drop();
        else if (name == u"reconnect")
            ok = reconnect(n, why, figures);
        else if (name == u"probe")
            ok = probe(why, figures);
        else
            why = QStringLiteral("unknown command");
        figures += QStringLiteral(" took=%1").arg(clock.elapsed());
        return (ok ? QStringLiteral("ok ") : QStringLiteral("fail ")) + name
            + (ok ? figures : QStringLiteral(" ") + why + figures);
    }

private:
    void discardPending()
    {
        // Connections back from an earlier attack may still be queued, and acceptBack would take
        // one of them for the answer to the new call. The timeout of 0 collects what has already
        // arrived without waiting for more.
        while (m_server.waitForNewConnection(0)) { }
        while (QTcpSocket *stale = m_server.nextPendingConnection()) {
            stale->abort();
            delete stale;
        }
    }

    std::unique_ptr<QTcpSocket> connectOut(QString &why, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        // A new socket is used for each attempt. The deadline is looked at only after a failed
        // attempt, so there is always at least one, and the last may run up to two seconds past
        // it.
        for (;;) {
            auto out = std::make_unique<QTcpSocket>();
            out->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            out->connectToHost(QHostAddress(m_program), m_port);
            if (out->waitForConnected(2000))
                return out;
            if (deadline.hasExpired()) {
                why = QStringLiteral("cannot connect to the program: ") + out->errorString();
                return nullptr;
            }
            QThread::msleep(100);
        }
    }

    // The program's connection back for out; null when the program closed out instead (it
    // counted it extra) or did neither in time (rejected then stays false).
    std::unique_ptr<QTcpSocket> acceptBack(QTcpSocket &out, int ms, bool &rejected)
    {
        rejected = false;
        QDeadlineTimer deadline(ms);
        for (;;) {
            // The queue is looked at before the close of the outgoing connection, so a connection
            // back that has already arrived is taken even if the program has closed the other
            // since.
            if (m_server.hasPendingConnections() || m_server.waitForNewConnection(20)) {
                std::unique_ptr<QTcpSocket> in(m_server.nextPendingConnection());
                if (in) {
                    // The server is the parent of the sockets it hands out. Without a parent, the
                    // unique_ptr is the only owner.
                    in->setParent(nullptr);
                    return in;
                }
            }
            if (PeerClosed(out)) {
                rejected = true;
                return nullptr;
            }
            if (deadline.hasExpired())
                return nullptr;
        }
    }

    // Reads from in until one whole record came; it must be the program's handshake answer.
    bool readReply(QTcpSocket &in, QString &why, int ms = 10000)
    {
        QByteArray received;
        QDeadlineTimer deadline(ms);
        while (!received.contains('\x1D')) {
            // TCP may deliver the record in pieces, so reading goes on until the end byte arrives,
            // and all the waits together share one deadline.
            if (deadline.hasExpired() || !in.waitForReadyRead(int(deadline.remainingTime()))) {
                why = QStringLiteral("no reply; got %1").arg(QString::fromLatin1(received.toHex()));
                return false;
            }
            received += in.readAll();
        }
        // Only the first record is judged; bytes that came after it in the same read are dropped.
        const QByteArray reply = received.left(received.indexOf('\x1D') + 1);
        if (!reply.startsWith("\x10")
            || !reply.contains("\x1B"
                               "a")) {
            why = QStringLiteral("not a handshake reply: %1")
                      .arg(QString::fromLatin1(reply.toHex()));
            return false;
        }
        return true;
    }

    // Connects as the initiator, takes the connection back, sends the handshake and reads
    // the reply. retryMs: how long a partner counted extra keeps calling again.
    bool open(Session &s, QString &why, int retryMs = 0)
    {
        QDeadlineTimer deadline(retryMs);
        QElapsedTimer clock;
        for (;;) {
            discardPending();
            s.out = connectOut(why);
            if (!s.out)
                return false;
            // As the program itself calls: the handshake goes out as soon as the connection
            // is open, and the program connects back once it has read it.
            clock.start();
            s.out->write(Handshake());
            s.out->waitForBytesWritten(5000);
            bool rejected = false;
            s.in = acceptBack(*s.out, 10000, rejected);
            if (s.in)
                break;
            if (!rejected) {
                why = QStringLiteral("the program neither connected back nor closed the "
                                     "connection");
                return false;
            }
            if (deadline.hasExpired()) {
                why = QStringLiteral("closed as an extra connection");
                return false;
            }
            QThread::msleep(100);
        }
        if (!readReply(*s.in, why))
            return false;
        s.replyMs = clock.elapsed();
        return true;
    }

    // The partner hangs up its connection; the program must end the session and close its
    // own connection back.
    bool hangUp(Session &s, QString &why)
    {
        s.out->disconnectFromHost();
        // The socket may already be closed when disconnectFromHost returns, and waiting for a
        // disconnection would then fail.
        if (s.out->state() != QAbstractSocket::UnconnectedState)
            s.out->waitForDisconnected(5000);
        QDeadlineTimer deadline(10000);
        while (!PeerClosed(*s.in)) {
            if (deadline.hasExpired()) {
                why = QStringLiteral("the program kept its connection back open");
                return false;
            }
            // Whatever the program still sends is read and thrown away, so that a full receive
            // buffer does not hold up its close.
            s.in->waitForReadyRead(50);
            s.in->readAll();
        }
        s.in->abort();
        s.out.reset();
        s.in.reset();
        return true;
    }

    bool sessions(int count, bool honest, QString &why, QString &figures)
    {
        qint64 longest = 0;
        for (int i = 0; i < count; ++i) {
            Session s;
            if (!open(s, why)) {
                why = QStringLiteral("session %1: %2").arg(i + 1).arg(why);
                return false;
            }
            longest = std::max(longest, s.replyMs);
            if (honest) {
                // A few chat lines and an opening throw, as a partner who starts a game.
                QByteArray talk;
                for (int line = 0; line < 3; ++line)
                    talk += makeRecord(
                        {}, "c", "\xE7\xE4\xF0\xE0\xE2\xE5\xE9 " + QByteArray::number(line));
                talk += makeRecord({}, "f52", {});
                s.out->write(talk);
                s.out->waitForBytesWritten(5000);
                s.in->waitForReadyRead(150);
                s.in->readAll();
            }
            if (!hangUp(s, why)) {
                why = QStringLiteral("session %1: %2").arg(i + 1).arg(why);
                return false;
            }
        }
        figures = QStringLiteral(" count=%1 longestReplyMs=%2").arg(count).arg(longest);
        return true;
    }

    // Writes bytes on socket, holding at most a little in its own buffer.
    static bool writeAll(QTcpSocket &socket, const QByteArray &chunk, qint64 total)
    {
        // Counts whole chunks, so the total is rounded up to the next one: 1 MiB in chunks of 64
        // KiB takes 16 writes. A wait starts once more than four chunks are queued, here 256 KiB,
        // which keeps memory bounded and lets the program's reading set the pace.
        qint64 written = 0;
        while (written < total) {
            socket.write(chunk);
            written += chunk.size();
            while (socket.bytesToWrite() > 4 * chunk.size()) {
                if (!socket.waitForBytesWritten(10000))
                    return false;
            }
        }
        // The queue is emptied before returning, so that the caller's time covers all the bytes
        // handed to the system and not just those put in Qt's buffer.
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(10000))
                return false;
        }
        return true;
    }

    bool floodOut(int megabytes, QString &why, QString &figures)
    {
        Session s;
        if (!open(s, why))
            return false;
        // Whatever bytes: the program never reads its outgoing connection's text.
        QByteArray chunk(64 * 1024, '\0');
        // Since 131 is odd, each run of 256 bytes holds every byte value once, the record markers
        // included. It begins 7, 138, 13, as 2 * 131 + 7 = 269 wraps to 13.
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char((i * 131 + 7) & 0xFF);
        QElapsedTimer clock;
        clock.start();
        // Written on the connection that the program itself opened. The cast comes before the
        // multiplication, because an int would overflow from 2048 megabytes on.
        if (!writeAll(*s.in, chunk, qint64(megabytes) * 1024 * 1024)) {
            why = QStringLiteral("writing stalled: ") + s.in->errorString();
            return false;
        }
        // At least one millisecond, since the rate divides by it. 64 megabytes in 2000 ms are
        // reported as 32.0.
        const qint64 ms = std::max<qint64>(1, clock.elapsed());
        if (!hangUp(s, why))
            return false;
        figures = QStringLiteral(" megabytes=%1 mbPerS=%2")
                      .arg(megabytes)
                      .arg(double(megabytes) * 1000.0 / double(ms), 0, 'f', 1);
        return true;
    }

    bool chat(int megabytes, QString &why, QString &figures)
    {
        Session s;
        if (!open(s, why))
            return false;
        // Lines of the longest kind: 255 Cyrillic letters.
        const QByteArray line = makeRecord({}, "c", QByteArray(255, '\xE0'));
        QByteArray chunk;
        while (chunk.size() < 64 * 1024)
            chunk += line;
        const qint64 total = qint64(megabytes) * 1024 * 1024;
        QElapsedTimer clock;
        clock.start();
        if (!writeAll(*s.out, chunk, total)) {
            why = QStringLiteral("the program stopped reading chat: ") + s.out->errorString();
            return false;
        }
        const qint64 ms = std::max<qint64>(1, clock.elapsed());
        if (!hangUp(s, why))
            return false;
        figures = QStringLiteral(" lines=%1 mbPerS=%2")
                      .arg(total / line.size())
                      .arg(double(megabytes) * 1000.0 / double(ms), 0, 'f', 1);
        return true;
    }

    // Handshakes, and never a read of the answers. When the program gives up the session,
    // a new one is opened and the flood goes on.
    bool unread(int seconds, QString &why, QString &figures)
    {
        const QByteArray tiny = TinyHandshake();
        // 512 handshakes of eight bytes make a batch of 4096 bytes, so that one write asks the
        // program for hundreds of answers.
        QByteArray batch;
        for (int i = 0; i < 512; ++i)
            batch += tiny;
        Session s;
        if (!open(s, why))
            return false;
        int sessionsOpened = 1;
        qint64 written = 0;
        QDeadlineTimer deadline(qint64(seconds) * 1000);
        while (!deadline.hasExpired()) {
            if (PeerClosed(*s.in) || PeerClosed(*s.out)) {
                // The program has given this session up (its answers were never read).
                s.out->abort();
                s.in->abort();
                // The program may still be releasing the old session and refuse the new one as
                // extra, hence the 15 seconds of calling again.
                if (!open(s, why, 15000))
                    return false;
                ++sessionsOpened;
                continue;
            }
            // Less than 16384 bytes may be waiting before another batch is added. When the program
            // stops reading, the queue stops growing instead of filling this process's memory.
            if (s.out->bytesToWrite() < 4 * batch.size()) {
                s.out->write(batch);
                written += batch.size();
            }
            // The short wait lets the loop return to the deadline and to the check for a closed
            // session even when no byte can be sent.
            s.out->waitForBytesWritten(20);
        }
        s.out->abort();
        s.in->abort();
        // Counts the handshakes queued for sending, eight bytes each; those still in the buffer
        // when the time ran out are included.
        figures = QStringLiteral(" sessions=%1 handshakes=%2").arg(sessionsOpened).arg(written / 8);
        return true;
    }

    bool holder(QString &why, QString &figures)
    {
        discardPending();
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QTcpSocket> silent = connectOut(why);
        if (!silent)
            return false;
        bool rejected = false;
        if (acceptBack(*silent, 500, rejected)) {
            why = QStringLiteral("the holder was connected back before it said anything");
            return false;
        }
        // Another initiator calls while the holder says nothing; it is answered at once.
        Session s;
        if (!open(s, why, 60000))
            return false;
        const qint64 answeredAfter = clock.elapsed();
        if (PeerClosed(*silent)) {
            why = QStringLiteral("the holder was closed by the partner's call");
            return false;
        }
        if (!hangUp(s, why))
            return false;
        // The holder goes by its own handshake timeout (10 s).
        QDeadlineTimer holderDeadline(20000);
        while (!PeerClosed(*silent) && !holderDeadline.hasExpired())
            QThread::msleep(50);
        const bool holderClosed = PeerClosed(*silent);
        silent->abort();
        if (!holderClosed) {
            why = QStringLiteral("the holder's connection is still open");
            return false;
        }
        figures = QStringLiteral(" answeredAfterMs=%1").arg(answeredAfter);
        return true;
    }

    bool hold(QString &why)
    {
        // Kept in a member so that the session outlives this command and stays open while the
        // other process works on the network link.
        m_held = std::make_unique<Session>();
        return open(*m_held, why);
    }

    bool drop()
    {
        if (m_held) {
            m_held->out->abort();
            m_held->in->abort();
        }
        m_held.reset();
        discardPending();
        return true;
    }

    // Checks that the program frees a session at once when both connections are aborted. The next
    // call follows without a pause and without retry time, so being refused once as an extra
    // connection fails the attack.
    bool reconnect(int count, QString &why, QString &figures)
    {
        qint64 longest = 0;
        for (int i = 0; i < count; ++i) {
            Session s;
            if (!open(s, why)) {
                why = QStringLiteral("reconnection %1: %2").arg(i + 1).arg(why);
                return false;
            }
            longest = std::max(longest, s.replyMs);
            // Gone at once, both connections; the next partner calls straight away.
            s.out->abort();
            s.in->abort();
        }
        figures = QStringLiteral(" count=%1 longestReplyMs=%2").arg(count).arg(longest);
        return true;
    }

    // An ordinary session from handshake to hang-up, used to see whether the program still serves
    // a partner. Time spent on refused calls is not in the figure, because replyMs starts only
    // after the connection back.
    bool probe(QString &why, QString &figures)
    {
        Session s;
        if (!open(s, why, 15000))
            return false;
        const qint64 ms = s.replyMs;
        if (!hangUp(s, why))
            return false;
        figures = QStringLiteral(" ms=%1").arg(ms);
        return true;
    }

    QTcpServer m_server;
    QString m_program;
    quint16 m_port;
    std::unique_ptr<Session> m_held;
};

QString Home(const QTemporaryDir &home, const char *sub)
{
    return home.filePath(QString::fromLatin1(sub));
}

} // namespace

int runAttackPartner(const QString &programAddress, const QString &partnerAddress, int port)
{
    Partner partner(programAddress, port);
    QString why;
    if (!partner.listen(partnerAddress, why)) {
        Say(QStringLiteral("fail listen ") + why);
        return 2;
    }
    // PartnerProcess::start waits for this line, so nothing else may be printed before it, and it
    // must come after listening has succeeded.
    Say(QStringLiteral("ready"));
    std::string line;
    // One answer is printed for each line read. The loop also ends when the input is closed, so
    // this process does not stay behind if its parent goes away.
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == u"quit")
            break;
        Say(partner.handle(command));
    }
    return 0;
}

bool isPartnerMode(int argc, char *argv[])
{
    // The five arguments are the executable, the switch, the program's address, the partner's
    // address and the port.
    return argc == 5 && qstrcmp(argv[1], "--partner") == 0;
}

int runAttackPartner(int argc, char *argv[])
{
    // Gives the sockets the application object they expect. exec() is never called; the blocking
    // waitFor functions do all the work.
    QCoreApplication app(argc, argv);
    return runAttackPartner(
        QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]), QByteArray(argv[4]).toInt());
}

// Figures of a process ---------------------------------------------------------------------

QString ProcessFigures::describe() const
{
    return QStringLiteral("rss=%1kB fds=%2 sockets=%3")
        .arg(residentKb)
        .arg(descriptors)
        .arg(sockets);
}

// Reads the figures from /proc, so it works on Linux only. If a file cannot be opened, the figures
// not yet read keep their initial values, which callers test for.
ProcessFigures processFigures(qint64 pid)
{
    ProcessFigures figures;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return figures;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmRSS:   12345 kB" the first six characters are cut and the first word of the
        // rest, 12345, is taken.
        if (line.startsWith("VmRSS:"))
            figures.residentKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    if (!fds.exists())
        return figures;
    int count = 0;
    int sockets = 0;
    // The link of a socket names no existing file, and QDir lists such broken links only with the
    // System filter; without it the sockets would be missing from both counts.
    for (const QString &entry :
        fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        ++count;
        // Qt may put the directory in front of a relative link target, so the mark is searched for
        // anywhere in it.
        if (QFile::symLinkTarget(fds.filePath(entry)).contains(QLatin1String("socket:")))
            ++sockets;
    }
    figures.descriptors = count;
    figures.sockets = sockets;
    return figures;
}

// The program -------------------------------------------------------------------------------

ProgramProcess::~ProgramProcess()
{
    stop();
}

// Starts the program with its settings, temporary files and runtime directory all below a
// temporary home, so that neither the user's settings nor an earlier run can influence it.
bool ProgramProcess::start(
    const QString &path, int port, const QStringList &extraEnvironment, QString &why)
{
    if (!QFile::exists(path)) {
        why = QStringLiteral("the program is not built: ") + path;
        return false;
    }
    if (!m_home.isValid()) {
        why = QStringLiteral("no temporary home");
        return false;
    }
    const QString config = Home(m_home, "config");
    const QString storeDir = config + QStringLiteral("/DalveshProducts");
    QDir().mkpath(storeDir);
    QDir().mkpath(Home(m_home, "tmp"));
    QDir().mkpath(Home(m_home, "run"));
    // The runtime directory must be open to its owner only; Qt complains about other permissions.
    QFile::setPermissions(Home(m_home, "run"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        // The inner block ends the store's life, which writes the file before the program is
        // started and reads it.
        QSettings store(storeDir + QStringLiteral("/Ploven.conf"), QSettings::IniFormat);
        store.setValue(QStringLiteral("MyName"), QStringLiteral("Тестер"));
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("TMPDIR"), Home(m_home, "tmp"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home(m_home, "run"));
    // Added last, so the caller can override the settings above. The split is at the first equals
    // sign: "A=b=c" sets A to "b=c". Entries without a name or without an equals sign are skipped.
    for (const QString &entry : extraEnvironment) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0)
            environment.insert(entry.left(eq), entry.mid(eq + 1));
    }
    m_outputPath = Home(m_home, "output.txt");
    m_process.setProcessEnvironment(environment);
    // Sanitizers write to stderr, so both streams go to the one output that sanitizerReport
    // searches. A file, unlike a pipe nobody reads, cannot fill up and block the program, and it
    // can be read while the program runs.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_outputPath);
    m_process.start(path, { QString::number(port) });
    if (!m_process.waitForStarted(10000)) {
        why = m_process.errorString();
        return false;
    }
    return true;
}

qint64 ProgramProcess::pid() const
{
    return m_process.processId();
}

bool ProgramProcess::alive() const
{
    if (m_process.state() != QProcess::Running)
        return false;
    // QProcess learns of the end only in the event loop; the system knows at once.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = status.readAll();
    // A process that has ended but has not been collected by its parent keeps its /proc entry, in
    // state Z, and has to count as dead.
    return !text.contains("State:\tZ");
}

QByteArray ProgramProcess::output() const
{
    QFile file(m_outputPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString ProgramProcess::sanitizerReport() const
{
    const QByteArray text = output();
    for (const char *mark : { "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
             "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer" }) {
        // The marks are tried in the order of the list, not by their place in the output. The
        // excerpt starts up to 200 bytes before the mark, or at the beginning if there are fewer,
        // and is at most 2000 bytes long.
        const qsizetype at = text.indexOf(mark);
        if (at >= 0)
            return QString::fromLocal8Bit(text.mid(std::max<qsizetype>(0, at - 200), 2000));
    }
    return {};
}

void ProgramProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

// The partner process -------------------------------------------------------------------------

PartnerProcess::~PartnerProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The partner reads its input only between commands, so in the middle of a long attack it does
    // not see this line; after three seconds it is killed.
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool PartnerProcess::start(const Namespace &ns, const QString &executable, int port, QString &why)
{
    const QStringList command = ns.commandInside({ executable, "--partner", ns.programAddress(),
        ns.partnerAddress(), QString::number(port) });
    // The partner's stderr goes to this process's own, so that warnings do not get in among the
    // answer lines on stdout.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(command.first(), command.mid(1));
    if (!m_process.waitForStarted(10000)) {
        why = m_process.errorString();
        return false;
    }
    // An empty line sends nothing and only waits, here for the greeting printed once the partner
    // listens.
    const QString ready = this->command(QString(), 10000);
    if (ready != u"ready") {
        why = QStringLiteral("the partner did not start: ") + ready;
        return false;
    }
    return true;
}

// Sends a line and waits for the next whole line of output. Answers are matched to commands by
// their order alone, so commands must be sent one at a time. A timeout or the end of the partner
// gives an empty string, which callers treat as a failure because it lacks "ok ".
QString PartnerProcess::command(const QString &line, int timeoutMs)
{
    if (!line.isEmpty()) {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
    }
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QString answer = QString::fromUtf8(m_buffer.left(end)).trimmed();
            // Only the answer and its newline are removed; what follows stays in the buffer for
            // the next call.
            m_buffer.remove(0, end + 1);
            return answer;
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        // Waits a second at most before the deadline and the state of the process are looked at
        // again.
        if (m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000))))
            m_buffer += m_process.readAllStandardOutput();
    }
}

QByteArray PartnerProcess::leftOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    return m_buffer;
}

// One attack --------------------------------------------------------------------------------

QString answerValue(const QString &answer, const QString &key)
{
    // The word boundary keeps a key from matching the end of a longer one. From "ok probe ms=12
    // took=15" the key ms gives 12. The key is escaped so that its characters are taken literally.
    const QRegularExpression pattern(
        QStringLiteral("\\b%1=(\\S+)").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch match = pattern.match(answer);
    return match.hasMatch() ? match.captured(1) : QString();
}

// An empty result means the step passed. Unsettled descriptors and a missing probe answer are
// reported only for a living program, since after its death both would merely repeat the first
// cause.
QString AttackStep::problem() const
{
    QStringList problems;
    if (!attackOk)
        problems << QStringLiteral("the attack did not run through: ") + answer;
    if (!alive)
        problems << QStringLiteral("the program died");
    if (!sanitizer.isEmpty())
        problems << QStringLiteral("sanitizer report: ") + sanitizer;
    if (alive && !settled)
        problems << QStringLiteral("descriptors or sockets not back at the baseline: ")
                + after.describe();
    if (alive && probeMs < 0)
        problems << QStringLiteral("no answer to a fresh handshake");
    return problems.join(QStringLiteral("; "));
}

QString AttackStep::describe() const
{
    return QStringLiteral("%1: %2 | settled in %3 ms, probe %4 ms, %5")
        .arg(command, answer)
        .arg(settleMs)
        .arg(probeMs)
        .arg(after.describe());
}

AttackRun::AttackRun(ProgramProcess &program, PartnerProcess &partner, Namespace &ns)
    : m_program(program)
    , m_partner(partner)
    , m_ns(ns)
{ }

QString AttackRun::warmUp()
{
    // Two full sessions run before the baseline is taken, so that descriptors the program opens on
    // first use and then keeps are not mistaken for leaks later.
    for (const char *command : { "honest 1", "probe" }) {
        const QString answer = m_partner.command(QString::fromLatin1(command), 60000);
        if (!answer.startsWith(u"ok "))
            return QStringLiteral("warm-up %1: %2").arg(QLatin1String(command), answer);
    }
    // The last session's connections close on the program's next tick.
    QThread::msleep(500);
    m_baseline = processFigures(m_program.pid());
    return m_baseline.valid() ? QString() : QStringLiteral("cannot read the program's figures");
}

// Polls every 50 ms until the figures are back and returns the time it took, or -1 if the program
// died or took too long. With a baseline of 20 descriptors and 3 sockets, 18 with 3 passes, while
// 21 with 3 or 19 with 2 does not.
qint64 AttackRun::settle(int maxMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const ProcessFigures now = processFigures(m_program.pid());
        // Sockets exactly as many as at the baseline; other descriptors may be fewer, since
        // the event descriptors of idle worker threads go when those threads expire.
        if (now.sockets == m_baseline.sockets && now.descriptors >= 0
            && now.descriptors <= m_baseline.descriptors)
            return clock.elapsed();
        if (clock.elapsed() > maxMs || !m_program.alive())
            return -1;
        QThread::msleep(50);
    }
}

AttackStep AttackRun::run(const QString &command, int timeoutMs, int settleMs)
{
    AttackStep step;
    step.command = command;
    step.answer = m_partner.command(command, timeoutMs);
    step.attackOk = step.answer.startsWith(u"ok ");
    if (!step.attackOk) {
        // The partner's half-done attack is dropped, so that settling can be judged.
        m_partner.command(QStringLiteral("drop"), 10000);
    }
    return finish(step, settleMs);
}

// The shared judgement after every attack. The order matters: the program first has to settle by
// itself, and only then is it probed, since the probe opens connections of its own.
AttackStep AttackRun::finish(AttackStep step, int settleMs)
{
    step.settleMs = settle(settleMs);
    step.settled = step.settleMs >= 0;
    step.alive = m_program.alive();
    if (step.alive) {
        const QString probe = m_partner.command(QStringLiteral("probe"), 60000);
        if (probe.startsWith(u"ok "))
            step.probeMs = answerValue(probe, QStringLiteral("ms")).toLongLong();
        // The probe's session must be released as well, so a leak in an ordinary session also
        // marks the step as unsettled.
        if (settle(settleMs) < 0)
            step.settled = false;
    }
    step.after = processFigures(m_program.pid());
    // Read again because the probe itself may have brought the program down; the sanitizer's
    // report is taken last for the same reason.
    step.alive = m_program.alive();
    step.sanitizer = m_program.sanitizerReport();
    return step;
}

// Tests a partner that disappears without a word. With the link down neither a close nor a reset
// reaches the program, so it has to notice the silence and drop both connections by itself.
AttackStep AttackRun::vanish(int maxGoneMs, qint64 *goneMs)
{
    AttackStep step;
    step.command = QStringLiteral("vanish");
    const QString held = m_partner.command(QStringLiteral("hold"), 30000);
    if (!held.startsWith(u"ok ")) {
        step.answer = held;
        m_partner.command(QStringLiteral("drop"), 10000);
        return finish(step, 20000);
    }
    QString why;
    if (!m_ns.setPartnerLinkUp(false, &why)) {
        step.answer = QStringLiteral("fail vanish cannot take the link down: ") + why;
        m_partner.command(QStringLiteral("drop"), 10000);
        return finish(step, 20000);
    }
    // Measured while the link is still down; once it is up again, the partner's reset could close
    // the connections and hide that the program had kept them.
    const qint64 gone = settle(maxGoneMs);
    if (goneMs)
        *goneMs = gone;
    // The link is raised whether or not the program let go, because the probe in finish needs it.
    // Dropping the held session comes after that.
    const bool up = m_ns.setPartnerLinkUp(true, &why);
    m_partner.command(QStringLiteral("drop"), 10000);
    if (gone < 0)
        step.answer = QStringLiteral("fail vanish the program kept the vanished partner's "
                                     "connections for more than %1 ms")
                          .arg(maxGoneMs);
    else if (!up)
        step.answer = QStringLiteral("fail vanish cannot bring the link up again: ") + why;
    else
        step.answer = QStringLiteral("ok vanish goneMs=%1").arg(gone);
    step.attackOk = gone >= 0 && up;
    return finish(step, 20000);
}

// Ports ---------------------------------------------------------------------------------------

int freeProgramPort()
{
    // The process number spreads the starting points between 47000 and 55999, so that test
    // programs running at once seldom try the same port: process 12345 starts at 50345, then tries
    // 50352. The trial server closes at the end of each round, so the port is free but not
    // reserved. The result is 0 when none was found.
    for (int port = 47000 + ::getpid() % 9000; port < 60000; port += 7) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, quint16(port)))
            return port;
    }
    return 0;
}

} // namespace tabla::testsupport
