// A bad link made of VDE (Debian's vde2), for kernels without netem: loss and delay put on the
// Ethernet frames between the two ends of a Namespace's veth pair, in both directions.
//
// Inside the namespace, the partner's address moves from its end of the veth pair to a tap
// device B; the veth end goes onto a bridge with a second tap A. A VDE hub (vde_switch) holds
// A, and wirefilter joins the hub to B, passing every frame after the delay, or losing it:
//
//   here (program) --veth-- there ==bridge== A --vde_switch-- wirefilter -- B (partner)
//
// Both directions are delayed and lossy alike (wirefilter's -d and -l apply to each way). The
// two ends know each other's hardware address for good (static neighbour entries), so no ARP
// exchange has to cross the bad link. The two VDE programs run as children of this object and
// end with it; the namespace's own removal takes the taps and the bridge.
//
// Needs root, iproute2 and vde2 (vde_switch, wirefilter) and the tun device.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tabla::testsupport {

class Namespace;

class WireFilter
{
public:
    WireFilter() = default;
    ~WireFilter();
    WireFilter(const WireFilter &) = delete;
    WireFilter &operator=(const WireFilter &) = delete;

    // vde_switch and wirefilter, when both are installed; empty otherwise.
    static QString switchProgram();
    static QString filterProgram();

    // Puts the filter between the program's end and the partner's end of ns's veth pair:
    // delayMs added each way, lossPercent of the frames lost each way. False, with why, when
    // it could not.
    bool insert(Namespace &ns, int delayMs, double lossPercent, QString *why);

private:
    bool startVde(QProcess &process, const QString &ns, const QStringList &command,
        const QString &logName, QString *why);
    // What a VDE program wrote into its log so far.
    QString log(const QString &logName) const;

    QTemporaryDir m_dir;
    QProcess m_switch;
    QProcess m_filter;
};

} // namespace tabla::testsupport
