/*
 * Runs a child process and turns its output into a list of lines that tests can search. Text moves
 * from the process into m_lines only in readLines(); matching() calls it first, so count(),
 * await() and acted() see fresh output, while lines() shows just what was taken in before. Stored
 * lines are never dropped, so a search also finds old ones.
 */
#include "linkcopyprocess.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace tabla::testsupport {

void stopProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

LinkCopyProcess::~LinkCopyProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(4000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

void LinkCopyProcess::start(const QStringList &command)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(command.first(), command.mid(1));
}

void LinkCopyProcess::readLines()
{
    // An unfinished last line stays in the process's buffer until its newline comes, so no half
    // line is stored.
    while (m_process.canReadLine())
        m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
}

QStringList LinkCopyProcess::matching(const QString &prefix)
{
    readLines();
    QStringList found;
    std::copy_if(m_lines.cbegin(), m_lines.cend(), std::back_inserter(found),
        [&prefix](const QString &line) { return line.startsWith(prefix); });
    return found;
}

int LinkCopyProcess::count(const QString &prefix)
{
    return int(matching(prefix).size());
}

QString LinkCopyProcess::await(const QString &prefix, int ms)
{
    QDeadlineTimer deadline(ms);
    while (true) {
        // Looking before the time check lets a line already printed return at once, even with ms
        // 0.
        const QStringList found = matching(prefix);
        if (!found.isEmpty())
            return found.first();
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

int LinkCopyProcess::acted()
{
    const QStringList lines = matching(QStringLiteral("acted "));
    return lines.isEmpty() ? 0 : lines.last().mid(6).toInt();
}

bool watchCopies(LinkCopyProcess &a, LinkCopyProcess &b, const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The short waits take turns, so a silent copy delays reading the other by about 20 ms at
        // most.
        a.process().waitForReadyRead(20);
        b.process().waitForReadyRead(20);
        a.readLines();
        b.readLines();
    }
    return true;
}

QString mirroredScore(const QString &line)
{
    const QStringList f = line.split(u' ');
    // "score 3 1 5 2" becomes "score 5 2 3 1"; without exactly five fields the line comes back
    // unchanged.
    if (f.size() != 5)
        return line;
    return QStringList { f[0], f[3], f[4], f[1], f[2] }.join(u' ');
}

} // namespace tabla::testsupport
