// The windowless copy of the game (tabla_linkcopy) run as a process by a test, and the lines
// it printed: one line for every change it sees (see tests/link/linkcopy.cpp).
#pragma once

#include <QProcess>
#include <QStringList>
#include <functional>

namespace tabla::testsupport {

// Ends a helper program a test started (a daemon, a filter): asked to terminate, killed when it
// has not ended within graceMs. Nothing when it is not running.
void stopProcess(QProcess &process, int graceMs);

class LinkCopyProcess
{
public:
    LinkCopyProcess() = default;
    // Ends the copy as its player would (standard input closed), killed if it does not go.
    ~LinkCopyProcess();
    LinkCopyProcess(const LinkCopyProcess &) = delete;
    LinkCopyProcess &operator=(const LinkCopyProcess &) = delete;

    // Starts command (the program, then its arguments), its output and errors as one stream.
    void start(const QStringList &command);
    QProcess &process() { return m_process; }

    // Takes in what the copy printed so far.
    void readLines();
    const QStringList &lines() const { return m_lines; }

    // The lines printed so far that start with prefix, and how many there are.
    QStringList matching(const QString &prefix);
    int count(const QString &prefix);
    bool printed(const QString &prefix) { return count(prefix) > 0; }
    // The first line that starts with prefix, waiting up to ms for it; empty when none came
    // (or the copy ended).
    QString await(const QString &prefix, int ms);
    // How often the copy's player has acted, as last printed ("acted N"); 0 before.
    int acted();

private:
    QProcess m_process;
    QStringList m_lines;
};

// Reads both copies until done() holds or ms are up; false when they are up.
bool watchCopies(LinkCopyProcess &a, LinkCopyProcess &b, const std::function<bool()> &done, int ms);

// The other copy's score line seen from this side: "score W P w p" becomes "score w p W P".
QString mirroredScore(const QString &line);

} // namespace tabla::testsupport
