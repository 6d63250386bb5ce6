// A network namespace joined to this one by a veth pair, for tests and tools that run the
// built program as a process against a partner of their own.
//
// Both copies of the game use the same port (a partner connects back to the port it was
// called on), so a scripted partner needs a port space of its own: it runs in the namespace,
// reached over the veth pair with a /30 from the link-local 169.254.0.0/16 or the 192.0.2.0/24
// test net, whichever first overlaps no address of this computer. A program started inside it
// with `ip netns exec <name> ...` (commandInside) listens and connects there.
//
// Needs root and iproute2. Everything is removed when the object goes, whatever happened in
// between.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Sets up the Namespace `ns` inside a test function: the test is skipped where this computer
// cannot make a network namespace at all, and fails where one was made but not joined.
#define TABLA_SET_UP_NAMESPACE(ns)                                                                 \
    do {                                                                                           \
        QString setUpProblem;                                                                      \
        switch ((ns).setUp(setUpProblem)) {                                                        \
        case ::tabla::testsupport::Namespace::SetUp::Unavailable:                                  \
            QSKIP(qPrintable(QStringLiteral("no network namespace: ") + setUpProblem));           \
        case ::tabla::testsupport::Namespace::SetUp::Failed:                                       \
            QFAIL(qPrintable(QStringLiteral("the namespace was made but not joined: ")             \
                + setUpProblem));                                                                  \
        case ::tabla::testsupport::Namespace::SetUp::Ready:                                        \
            break;                                                                                 \
        }                                                                                          \
    } while (false)

namespace tabla::testsupport {

// Runs a command, returning its exit code (-1 when it did not run or did not end within
// timeoutMs) and its standard output and error.
int runCommand(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
    int timeoutMs = 20000);

class Namespace
{
public:
    // tag tells namespaces of different tools apart (a few letters).
    explicit Namespace(const QString &tag = QStringLiteral("bb"));
    ~Namespace();
    Namespace(const Namespace &) = delete;
    Namespace &operator=(const Namespace &) = delete;

    // The ip command of iproute2; empty when it is not installed.
    static QString ip();

    enum class SetUp { Ready, Unavailable, Failed };

    // Unavailable when this computer cannot make a network namespace at all (no iproute2, no
    // root, the namespace refused); Failed when one was made but could not be joined to this
    // one. why says what went wrong.
    SetUp setUp(QString &why);

    const QString &name() const { return m_name; }
    // This side's end (the program's address) and the namespace's end (the partner's).
    const QString &programAddress() const { return m_programAddress; }
    const QString &partnerAddress() const { return m_partnerAddress; }

    // The two ends of the veth pair: this side's and the namespace's (interface names).
    const QString &hereDevice() const { return m_here; }
    const QString &thereDevice() const { return m_there; }

    // The program and arguments that run `command` inside the namespace.
    QStringList commandInside(const QStringList &command) const;
    // Takes the namespace's end of the veth pair down or brings it up again, as a partner's
    // computer that vanishes from the network and comes back. False when ip failed.
    bool setPartnerLinkUp(bool up, QString *why = nullptr);

private:
    QString join();
    bool chooseSubnet();

    QString m_name;
    QString m_here;
    QString m_there;
    QString m_programAddress;
    QString m_partnerAddress;
    bool m_created = false;
    bool m_linkCreated = false;
};

} // namespace tabla::testsupport
