#include "environmentSnapshot.h"

#include "logger/logger.h"
#include "service/connectionDiagnostics.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

constexpr int kMaxExpectedAddresses = 16;
constexpr int kMaxAdapters = 32;
constexpr int kMaxAddressesPerAdapter = 64;
constexpr int kMaxRouteRows = 4096;
constexpr int kMaxDefaultRoutes = 32;
constexpr int kMaxTcpRows = 8192;
constexpr int kMaxOwners = 16;
// The record's address-family numbers, as the support tooling reads them.
constexpr int kFamilyIpv4 = 2;
constexpr int kFamilyIpv6 = 23;
// The adapter's DAD state in the record's numbering: tentative 1, duplicate 2,
// deprecated 3, preferred 4.
constexpr int kDadTentative = 1;
constexpr int kDadDuplicate = 2;
constexpr int kDadDeprecated = 3;
constexpr int kDadPreferred = 4;
// Kernel route and address flags.
constexpr quint32 kRtfUp = 0x0001;
constexpr quint32 kRtfReject = 0x0200;
constexpr quint32 kIfaDadFailed = 0x08;
constexpr quint32 kIfaDeprecated = 0x20;
constexpr quint32 kIfaTentative = 0x40;

std::atomic<bool> &inFlight()
{
    static std::atomic<bool> flag{false};
    return flag;
}

class Budget
{
public:
    explicit Budget(int budgetMs)
        : budgetMs(budgetMs)
    {
        timer.start();
    }
    bool remains() const { return timer.elapsed() < budgetMs; }
    qint64 elapsed() const { return timer.elapsed(); }

private:
    QElapsedTimer timer;
    int budgetMs;
};

// A whole kernel table; status is 0 or the errno of opening or reading it.
QByteArray readTable(const QString &path, int *status)
{
    *status = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *status = errno;
        return {};
    }
    QByteArray data;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *status = errno;
            break;
        }
        if (got == 0)
            break;
        data.append(buffer, qsizetype(got));
        if (data.size() > 64 * 1024 * 1024)
            break;
    }
    ::close(fd);
    return data;
}

// Table rows without the header line, split on white space.
QList<QList<QByteArray>> tableRows(const QByteArray &data, bool hasHeader)
{
    QList<QList<QByteArray>> rows;
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = hasHeader ? 1 : 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).simplified();
        if (!line.isEmpty())
            rows.append(line.split(' '));
    }
    return rows;
}

quint32 hexWord(const QByteArray &text)
{
    bool ok = false;
    const quint32 value = text.toUInt(&ok, 16);
    return ok ? value : 0;
}

// An IPv4 address printed as one host-order word of its in-memory bytes.
QHostAddress ipv4FromWord(const QByteArray &text)
{
    const quint32 raw = hexWord(text);
    quint8 bytes[4];
    std::memcpy(bytes, &raw, 4);
    return QHostAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3]);
}

// An IPv6 address printed as four host-order words (the TCP tables).
QHostAddress ipv6FromWords(const QByteArray &text)
{
    if (text.size() != 32)
        return {};
    Q_IPV6ADDR address;
    for (int word = 0; word < 4; ++word) {
        const quint32 raw = hexWord(text.mid(word * 8, 8));
        std::memcpy(&address.c[word * 4], &raw, 4);
    }
    return QHostAddress(address);
}

// An IPv6 address printed as 32 hexadecimal digits in network order (route and address tables).
QHostAddress ipv6FromBytes(const QByteArray &text)
{
    const QByteArray bytes = QByteArray::fromHex(text);
    if (bytes.size() != 16)
        return {};
    Q_IPV6ADDR address;
    std::memcpy(address.c, bytes.constData(), 16);
    return QHostAddress(address);
}

int prefixLengthOf(const sockaddr *netmask)
{
    if (!netmask)
        return 0;
    const QHostAddress mask(netmask);
    int bits = 0;
    if (mask.protocol() == QAbstractSocket::IPv4Protocol) {
        for (quint32 value = mask.toIPv4Address(); value & 0x80000000u; value <<= 1)
            ++bits;
    } else {
        const Q_IPV6ADDR bytes = mask.toIPv6Address();
        for (int i = 0; i < 16; ++i) {
            quint8 byte = bytes.c[i];
            while (byte & 0x80) {
                ++bits;
                byte = quint8(byte << 1);
            }
            if (bytes.c[i] != 0xff)
                break;
        }
    }
    return bits;
}

QString readSysValue(const QString &sysClassNet, const QString &name, const char *entry)
{
    QFile file(sysClassNet + QLatin1Char('/') + name + QLatin1Char('/') + QLatin1String(entry));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The interface's operational state in the IF-MIB numbering (up 1 .. lowerLayerDown 7).
int operStatusNumber(const QString &state)
{
    static const QHash<QString, int> numbers{
        {QStringLiteral("up"), 1},      {QStringLiteral("down"), 2},       {QStringLiteral("testing"), 3},
        {QStringLiteral("unknown"), 4}, {QStringLiteral("dormant"), 5},    {QStringLiteral("notpresent"), 6},
        {QStringLiteral("lowerlayerdown"), 7}};
    return numbers.value(state, 4);
}

struct ExpectedAddress
{
    QHostAddress address;
    QPair<QHostAddress, int> subnet;
};

QList<ExpectedAddress> parseExpected(const QStringList &texts)
{
    QList<ExpectedAddress> parsed;
    for (const QString &text : texts) {
        if (!text.contains(QLatin1Char('/')))
            continue;
        const QHostAddress address(text.section(QLatin1Char('/'), 0, 0));
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
        if (address.isNull() || subnet.first.isNull() || subnet.second < 0)
            continue;
        parsed.append({address, subnet});
    }
    return parsed;
}

// IPv6 address flags of /proc/net/if_inet6, keyed by interface name and address text.
QHash<QString, quint32> ipv6AddressFlags(const QString &procRoot)
{
    QHash<QString, quint32> flags;
    int status = 0;
    for (const QList<QByteArray> &row : tableRows(readTable(procRoot + QStringLiteral("/net/if_inet6"), &status), false)) {
        if (row.size() < 6)
            continue;
        const QHostAddress address = ipv6FromBytes(row.at(0));
        flags.insert(QString::fromUtf8(row.at(5)) + QLatin1Char('|') + address.toString(), hexWord(row.at(4)));
    }
    return flags;
}

void collectAdapters(const QList<ExpectedAddress> &expected, const Budget &budget, QJsonObject &snapshot,
                     const EnvironmentSources &sources)
{
    ifaddrs *list = nullptr;
    const int status = ::getifaddrs(&list) == 0 ? 0 : errno;
    snapshot.insert(QStringLiteral("adaptersStatus"), status);
    if (status != 0)
        return;

    struct Adapter
    {
        QString name;
        QList<const ifaddrs *> addresses;
    };
    QList<Adapter> adapters;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        const QString name = QString::fromUtf8(entry->ifa_name);
        auto it = std::find_if(adapters.begin(), adapters.end(), [&](const Adapter &a) { return a.name == name; });
        if (it == adapters.end()) {
            adapters.append({name, {}});
            it = adapters.end() - 1;
        }
        if (entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6))
            it->addresses.append(entry);
    }
    const QHash<QString, quint32> v6Flags = ipv6AddressFlags(sources.procRoot);

    QJsonArray records;
    bool truncated = false;
    for (qsizetype i = 0; i < adapters.size(); ++i) {
        if (records.size() >= kMaxAdapters || !budget.remains()) {
            truncated = true;
            break;
        }
        const Adapter &adapter = adapters.at(i);
        const int index = int(::if_nametoindex(adapter.name.toUtf8().constData()));
        QJsonObject record{
            {QStringLiteral("interfaceIndex"), index},
            {QStringLiteral("ipv6InterfaceIndex"), index},
            {QStringLiteral("interfaceType"), readSysValue(sources.sysClassNet, adapter.name, "type").toInt()},
            {QStringLiteral("operStatus"), operStatusNumber(readSysValue(sources.sysClassNet, adapter.name, "operstate"))},
            {QStringLiteral("mtu"), readSysValue(sources.sysClassNet, adapter.name, "mtu").toInt()},
        };
        QJsonArray addresses;
        bool addressesTruncated = false;
        for (const ifaddrs *entry : adapter.addresses) {
            if (addresses.size() >= kMaxAddressesPerAdapter || !budget.remains()) {
                addressesTruncated = true;
                break;
            }
            QHostAddress address(entry->ifa_addr);
            address.setScopeId(QString());
            const int prefix = prefixLengthOf(entry->ifa_netmask);
            QJsonObject item = addressScope(address);
            item.insert(QStringLiteral("prefixLength"), prefix);
            int dad = kDadPreferred;
            if (address.protocol() == QAbstractSocket::IPv6Protocol) {
                const quint32 flags = v6Flags.value(adapter.name + QLatin1Char('|') + address.toString());
                dad = flags & kIfaDadFailed ? kDadDuplicate
                    : flags & kIfaTentative ? kDadTentative
                    : flags & kIfaDeprecated ? kDadDeprecated
                                             : kDadPreferred;
            }
            item.insert(QStringLiteral("dadState"), dad);
            bool matches = false;
            bool overlaps = false;
            for (const ExpectedAddress &tun : expected) {
                matches = matches || address == tun.address;
                overlaps = overlaps || address.isInSubnet(tun.subnet) || tun.address.isInSubnet(address, prefix);
            }
            item.insert(QStringLiteral("matchesExpectedTunAddress"), matches);
            item.insert(QStringLiteral("overlapsExpectedTunSubnet"), overlaps);
            addresses.append(item);
        }
        record.insert(QStringLiteral("addresses"), addresses);
        record.insert(QStringLiteral("addressesTruncated"), addressesTruncated);
        records.append(record);
    }
    ::freeifaddrs(list);
    snapshot.insert(QStringLiteral("adapters"), records);
    snapshot.insert(QStringLiteral("adaptersTruncated"), truncated);
    snapshot.insert(QStringLiteral("addressOverlapInterpretation"),
                    QStringLiteral("possible_conflict_or_current_tun_not_proof"));
}

void collectDefaultRoutes(const Budget &budget, QJsonObject &snapshot, const EnvironmentSources &sources)
{
    int v4Status = 0;
    int v6Status = 0;
    const QList<QList<QByteArray>> v4 = tableRows(readTable(sources.procRoot + QStringLiteral("/net/route"), &v4Status), true);
    const QList<QList<QByteArray>> v6 =
        tableRows(readTable(sources.procRoot + QStringLiteral("/net/ipv6_route"), &v6Status), false);
    const int status = v4Status != 0 ? v4Status : v6Status;
    snapshot.insert(QStringLiteral("defaultRoutesStatus"), status);
    if (status != 0)
        return;

    QJsonArray routes;
    bool truncated = false;
    int scanned = 0;
    const qsizetype total = v4.size() + v6.size();
    for (qsizetype i = 0; i < total; ++i) {
        if (scanned >= kMaxRouteRows || routes.size() >= kMaxDefaultRoutes || !budget.remains()) {
            truncated = true;
            break;
        }
        ++scanned;
        const bool ipv4 = i < v4.size();
        const QList<QByteArray> &row = ipv4 ? v4.at(i) : v6.at(i - v4.size());
        if (ipv4) {
            // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
            if (row.size() < 8 || hexWord(row.at(7)) != 0 || !(hexWord(row.at(3)) & kRtfUp))
                continue;
            routes.append(QJsonObject{
                {QStringLiteral("interfaceIndex"), int(::if_nametoindex(row.at(0).constData()))},
                {QStringLiteral("addressFamily"), kFamilyIpv4},
                {QStringLiteral("metric"), row.at(6).toInt()},
                {QStringLiteral("nextHop"), addressScope(ipv4FromWord(row.at(2)))},
            });
        } else {
            // dest plen src plen nexthop metric refcnt use flags iface
            if (row.size() < 10 || hexWord(row.at(1)) != 0)
                continue;
            const quint32 flags = hexWord(row.at(8));
            if (!(flags & kRtfUp) || (flags & kRtfReject))
                continue;
            routes.append(QJsonObject{
                {QStringLiteral("interfaceIndex"), int(::if_nametoindex(row.at(9).constData()))},
                {QStringLiteral("addressFamily"), kFamilyIpv6},
                {QStringLiteral("metric"), qint64(hexWord(row.at(5)))},
                {QStringLiteral("nextHop"), addressScope(ipv6FromBytes(row.at(4)))},
            });
        }
    }
    snapshot.insert(QStringLiteral("defaultRoutes"), routes);
    snapshot.insert(QStringLiteral("defaultRoutesTruncated"), truncated);
}

// Socket inode -> owning pid, from the descriptors under /proc/<pid>/fd that can be read.
// *unreadable is set when some process's descriptors could not be read.
QHash<quint64, qint64> socketOwners(const QString &procRoot, const Budget &budget, bool *unreadable)
{
    QHash<quint64, qint64> owners;
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : pids) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        if (!budget.remains())
            break;
        const QString fdDir = procRoot + QLatin1Char('/') + entry + QStringLiteral("/fd");
        QDir dir(fdDir);
        if (!dir.isReadable()) {
            *unreadable = true;
            continue;
        }
        for (const QString &fd : dir.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fdDir + QLatin1Char('/') + fd);
            const QString link = target.section(QLatin1Char('/'), -1);
            if (link.startsWith(QLatin1String("socket:[")))
                owners.insert(link.mid(8, link.size() - 9).toULongLong(), pid);
        }
    }
    return owners;
}

void collectControllerOwners(quint16 port, const Budget &budget, QJsonObject &snapshot,
                             const EnvironmentSources &sources)
{
    if (port == 0) {
        snapshot.insert(QStringLiteral("controllerOwnersResult"), QStringLiteral("invalid_port"));
        return;
    }
    QJsonArray queries;
    QJsonArray owners;
    bool truncated = false;
    bool ownersResolved = false;
    bool unreadable = false;
    QHash<quint64, qint64> inodeOwners;
    const struct
    {
        int family;
        const char *table;
    } families[] = {{kFamilyIpv4, "/net/tcp"}, {kFamilyIpv6, "/net/tcp6"}};
    for (const auto &family : families) {
        if (!budget.remains()) {
            truncated = true;
            break;
        }
        int status = 0;
        const QList<QList<QByteArray>> rows =
            tableRows(readTable(sources.procRoot + QLatin1String(family.table), &status), true);
        if (status == 0) {
            qsizetype i = 0;
            for (; i < rows.size() && i < kMaxTcpRows; ++i) {
                if (owners.size() >= kMaxOwners || !budget.remains()) {
                    truncated = true;
                    break;
                }
                // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
                const QList<QByteArray> &row = rows.at(i);
                if (row.size() < 10 || row.at(3) != "0A")
                    continue;
                const QByteArray local = row.at(1);
                const qsizetype colon = local.indexOf(':');
                if (colon < 0 || hexWord(local.mid(colon + 1)) != port)
                    continue;
                if (!ownersResolved) {
                    inodeOwners = socketOwners(sources.procRoot, budget, &unreadable);
                    ownersResolved = true;
                }
                const quint64 inode = row.at(9).toULongLong();
                QJsonObject owner;
                if (inodeOwners.contains(inode)) {
                    owner = describeProcess(inodeOwners.value(inode), sources.procRoot);
                } else {
                    owner = QJsonObject{{QStringLiteral("pid"), 0},
                                        {QStringLiteral("isCurrentProcess"), false},
                                        {QStringLiteral("queryError"), unreadable ? EACCES : ENOENT}};
                }
                const QHostAddress address = family.family == kFamilyIpv4 ? ipv4FromWord(local.left(colon))
                                                                          : ipv6FromWords(local.left(colon));
                owner.insert(QStringLiteral("localAddress"), addressScope(address));
                owner.insert(QStringLiteral("port"), int(port));
                owners.append(owner);
            }
            if (i < rows.size())
                truncated = true;
        }
        queries.append(QJsonObject{{QStringLiteral("addressFamily"), family.family}, {QStringLiteral("status"), status}});
    }
    snapshot.insert(QStringLiteral("controllerOwnerQueries"), queries);
    snapshot.insert(QStringLiteral("controllerOwners"), owners);
    snapshot.insert(QStringLiteral("controllerOwnersTruncated"), truncated);
}

} // namespace

QJsonObject addressScope(QHostAddress address)
{
    address.setScopeId(QString());
    if (address.isNull())
        return {{QStringLiteral("scope"), QStringLiteral("unavailable")}};
    bool local = address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast();
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        local = local || address.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8)
            || address.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12)
            || address.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16)
            || address == QHostAddress(QHostAddress::AnyIPv4);
    } else {
        local = local || address.isInSubnet(QHostAddress(QStringLiteral("fc00::")), 7)
            || address == QHostAddress(QHostAddress::AnyIPv6);
    }
    return {{QStringLiteral("scope"), local ? QStringLiteral("local") : QStringLiteral("nonlocal")},
            {QStringLiteral("address"), address.toString()}};
}

QJsonObject describeProcess(qint64 pid, const QString &procRoot)
{
    QJsonObject process{{QStringLiteral("pid"), pid}, {QStringLiteral("isCurrentProcess"), pid == qint64(::getpid())}};
    int status = 0;
    const QByteArray comm = readTable(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/comm"), &status);
    if (status != 0 || comm.trimmed().isEmpty())
        process.insert(QStringLiteral("queryError"), status != 0 ? status : ENOENT);
    else
        process.insert(QStringLiteral("process"), QString::fromUtf8(comm.trimmed()));
    return process;
}

void writeSnapshot(const QJsonObject &snapshot)
{
    Logger() << kEnvironmentSnapshotPrefix << QString::fromUtf8(QJsonDocument(snapshot).toJson(QJsonDocument::Compact));
}

bool environmentSnapshotInFlight()
{
    return inFlight().load();
}

QJsonObject collectEnvironmentSnapshot(QJsonObject request, quint16 controllerPort,
                                       const QStringList &expectedTunAddresses, const EnvironmentSources &sources)
{
    const Budget budget(sources.budgetMs);
    try {
        request.insert(QStringLiteral("startedAtUtc"), utcNowIso());
        const QList<ExpectedAddress> expected = parseExpected(expectedTunAddresses);
        QJsonArray expectedRecords;
        for (qsizetype i = 0; i < expected.size() && expectedRecords.size() < kMaxExpectedAddresses; ++i) {
            QJsonObject record = addressScope(expected.at(i).address);
            record.insert(QStringLiteral("prefixLength"), expected.at(i).subnet.second);
            expectedRecords.append(record);
        }
        request.insert(QStringLiteral("expectedTunAddresses"), expectedRecords);
        if (!QFileInfo::exists(sources.procRoot + QStringLiteral("/net"))) {
            request.insert(QStringLiteral("result"), QStringLiteral("system_api_unavailable"));
        } else {
            collectAdapters(expected.mid(0, kMaxExpectedAddresses), budget, request, sources);
            if (budget.remains())
                collectDefaultRoutes(budget, request, sources);
            if (budget.remains())
                collectControllerOwners(controllerPort, budget, request, sources);
            request.insert(QStringLiteral("result"),
                           budget.remains() ? QStringLiteral("collected") : QStringLiteral("partial_budget_exhausted"));
        }
    } catch (...) {
        request.insert(QStringLiteral("result"), QStringLiteral("collection_exception"));
    }
    request.insert(QStringLiteral("elapsedMs"), budget.elapsed());
    return request;
}

void scheduleEnvironmentSnapshot(const QString &attemptGeneration, quint16 controllerPort,
                                 const QStringList &expectedTunAddresses)
{
    QJsonObject request{
        {QStringLiteral("event"), QStringLiteral("startup_failure_environment")},
        {QStringLiteral("attemptGeneration"), attemptGeneration},
        {QStringLiteral("requestedAtUtc"), utcNowIso()},
        {QStringLiteral("controllerPort"), int(controllerPort)},
        {QStringLiteral("collectionMode"), QStringLiteral("async_read_only_cleanup_may_race")},
        {QStringLiteral("collectionBudgetMs"), 1500},
        {QStringLiteral("budgetKind"), QStringLiteral("soft_between_bounded_local_api_calls")},
    };
    if (inFlight().exchange(true)) {
        request.insert(QStringLiteral("result"), QStringLiteral("skipped_snapshot_in_flight"));
        writeSnapshot(request);
        return;
    }
    request.insert(QStringLiteral("result"), QStringLiteral("queued"));
    writeSnapshot(request);
    try {
        QThreadPool::globalInstance()->start([request, controllerPort, expectedTunAddresses] {
            writeSnapshot(collectEnvironmentSnapshot(request, controllerPort, expectedTunAddresses));
            inFlight().exchange(false);
        });
    } catch (...) {
        inFlight().exchange(false);
        request.insert(QStringLiteral("result"), QStringLiteral("dispatch_exception"));
        writeSnapshot(request);
    }
}
