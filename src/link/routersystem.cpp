// The real router, through UPnP-IGD (miniupnpc) and NAT-PMP (libnatpmp). Runs on the router's
// worker thread only (router.h); every call here may block, each for a bounded time.
#include "router.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <map>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <natpmp.h>
// inet_ntop and select: Winsock's on Windows (natpmp.h brings it in), the BSD socket calls'
// elsewhere.
#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <sys/select.h>
#endif

namespace tabla {

namespace {

// How long the search for a router waits for answers, each way.
constexpr int DiscoverMs = 2000;
// The lease asked for; the Router renews it halfway. A program that dies leaves a mapping
// behind for this long at most, where the router grants leases at all.
constexpr int LeaseSeconds = 3600;
// The description a mapping carries in the router's list.
constexpr const char *MappingName = "Tabla";

// UPnP error codes that matter here.
constexpr int OnlyPermanentLeasesSupported = 725;

class Upnp
{
public:
    ~Upnp() { forget(); }

    // Finds the router once; later calls use what was found.
    bool find()
    {
        if (m_found)
            return true;
        int error = 0;
        UPNPDev *devices
            = upnpDiscover(DiscoverMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (!devices)
            return false;
#if MINIUPNPC_API_VERSION >= 18
        char wanAddress[64] = {};
        const int igd = UPNP_GetValidIGD(devices, &m_urls, &m_data, m_lanAddress,
            sizeof m_lanAddress, wanAddress, sizeof wanAddress);
        // 1 and 2: an IGD that is connected (2: with a private address, behind another NAT).
        const bool usable = igd == 1 || igd == 2;
#else
        const int igd
            = UPNP_GetValidIGD(devices, &m_urls, &m_data, m_lanAddress, sizeof m_lanAddress);
        // 1: a connected IGD; 2: an IGD that calls itself unconnected, which many routers
        // wrongly do while they forward perfectly well.
        const bool usable = igd == 1 || igd == 2;
#endif
        freeUPNPDevlist(devices);
        if (igd != 0 && !usable)
            FreeUPNPUrls(&m_urls);
        m_found = usable;
        return m_found;
    }

    // 0 when mapped (lease in seconds in leaseSeconds, 0 for a permanent one), else the
    // router's error code.
    int add(int port, int &leaseSeconds)
    {
        const QByteArray text = QByteArray::number(port);
        const QByteArray lease = QByteArray::number(LeaseSeconds);
        int result
            = UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype, text.constData(),
                text.constData(), m_lanAddress, MappingName, "TCP", nullptr, lease.constData());
        leaseSeconds = LeaseSeconds;
        if (result == OnlyPermanentLeasesSupported) {
            result = UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype,
                text.constData(), text.constData(), m_lanAddress, MappingName, "TCP", nullptr, "0");
            leaseSeconds = 0;
        }
        return result;
    }

    QString publicAddress()
    {
        char address[64] = {};
        if (UPNP_GetExternalIPAddress(m_urls.controlURL, m_data.first.servicetype, address)
            != UPNPCOMMAND_SUCCESS)
            return {};
        return QString::fromLatin1(address);
    }

    void remove(int port)
    {
        if (!m_found)
            return;
        const QByteArray text = QByteArray::number(port);
        UPNP_DeletePortMapping(
            m_urls.controlURL, m_data.first.servicetype, text.constData(), "TCP", nullptr);
    }

    // A router that stopped answering is searched for again next time.
    void forget()
    {
        if (m_found)
            FreeUPNPUrls(&m_urls);
        m_found = false;
    }

private:
    bool m_found = false;
    UPNPUrls m_urls {};
    IGDdatas m_data {};
    char m_lanAddress[64] = {};
};

// One NAT-PMP exchange with the gateway of the default route; false when no answer came
// within DiscoverMs or the answer was an error.
class NatPmp
{
public:
    NatPmp() { m_open = initnatpmp(&m_natpmp, 0, 0) >= 0; }
    ~NatPmp()
    {
        if (m_open)
            closenatpmp(&m_natpmp);
    }
    NatPmp(const NatPmp &) = delete;
    NatPmp &operator=(const NatPmp &) = delete;

    bool publicAddress(QString &address)
    {
        if (!m_open || sendpublicaddressrequest(&m_natpmp) < 0)
            return false;
        natpmpresp_t response {};
        if (!await(response))
            return false;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &response.pnu.publicaddress.addr, text, sizeof text);
        address = QString::fromLatin1(text);
        return true;
    }

    // lifetime 0 removes the mapping. The router may give another public port than asked.
    bool map(int port, int lifetime, int &publicPort, int &grantedLifetime)
    {
        if (!m_open
            || sendnewportmappingrequest(&m_natpmp, NATPMP_PROTOCOL_TCP, uint16_t(port),
                   uint16_t(port), uint32_t(lifetime))
                < 0)
            return false;
        natpmpresp_t response {};
        if (!await(response))
            return false;
        publicPort = response.pnu.newportmapping.mappedpublicport;
        grantedLifetime = int(response.pnu.newportmapping.lifetime);
        return true;
    }

private:
    // The library retries on its own schedule (250 ms, doubling) up to nine times, over two
    // minutes; the wait here ends at DiscoverMs instead.
    bool await(natpmpresp_t &response)
    {
        const QDeadlineTimer deadline(DiscoverMs);
        int result = NATPMP_TRYAGAIN;
        while (result == NATPMP_TRYAGAIN && !deadline.hasExpired()) {
            timeval timeout {};
            getnatpmprequesttimeout(&m_natpmp, &timeout);
            const qint64 left = deadline.remainingTime();
            const qint64 wait = qint64(timeout.tv_sec) * 1000 + timeout.tv_usec / 1000;
            if (wait > left) {
                timeout.tv_sec = decltype(timeout.tv_sec)(left / 1000);
                timeout.tv_usec = decltype(timeout.tv_usec)(left % 1000 * 1000);
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_natpmp.s, &readable);
            select(int(m_natpmp.s) + 1, &readable, nullptr, nullptr, &timeout);
            result = readnatpmpresponseorretry(&m_natpmp, &response);
        }
        return result >= 0;
    }

    natpmp_t m_natpmp {};
    bool m_open = false;
};

class SystemRouterBackend : public RouterBackend
{
public:
    RouterReply addMapping(int port) override
    {
        RouterReply reply;
        if (m_upnp.find()) {
            int lease = 0;
            const int result = m_upnp.add(port, lease);
            if (result == UPNPCOMMAND_SUCCESS) {
                m_methods[port] = Method::Upnp;
                reply.outcome = RouterReply::Outcome::Mapped;
                reply.method = QStringLiteral("UPnP");
                reply.publicAddress = m_upnp.publicAddress();
                reply.leaseSeconds = lease;
                return reply;
            }
            // A router that answers with an error code has refused; one that no longer
            // answers at all (a negative code) is searched for again next time.
            if (result > 0)
                reply.outcome = RouterReply::Outcome::Refused;
            else
                m_upnp.forget();
        }

        NatPmp natpmp;
        QString address;
        if (!natpmp.publicAddress(address))
            return reply;
        int publicPort = 0;
        int lifetime = 0;
        if (!natpmp.map(port, LeaseSeconds, publicPort, lifetime)) {
            reply.outcome = RouterReply::Outcome::Refused;
            return reply;
        }
        if (publicPort != port) {
            // The partner connects to the same port as its own: another one is no use.
            int ignored = 0;
            natpmp.map(port, 0, ignored, ignored);
            reply.outcome = RouterReply::Outcome::Refused;
            return reply;
        }
        m_methods[port] = Method::NatPmp;
        reply.outcome = RouterReply::Outcome::Mapped;
        reply.method = QStringLiteral("NAT-PMP");
        reply.publicAddress = address;
        reply.leaseSeconds = lifetime;
        return reply;
    }

    void removeMapping(int port) override
    {
        const auto it = m_methods.find(port);
        if (it == m_methods.end())
            return;
        const Method method = it->second;
        m_methods.erase(it);
        if (method == Method::Upnp) {
            m_upnp.remove(port);
        } else {
            NatPmp natpmp;
            int ignored = 0;
            natpmp.map(port, 0, ignored, ignored);
        }
    }

private:
    enum class Method { Upnp, NatPmp };
    Upnp m_upnp;
    std::map<int, Method> m_methods; // the ports this backend mapped, and how
};

} // namespace

std::unique_ptr<RouterBackend> makeSystemRouterBackend()
{
    return std::make_unique<SystemRouterBackend>();
}

} // namespace tabla
