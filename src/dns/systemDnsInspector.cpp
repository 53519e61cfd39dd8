#include "dns/systemDnsInspector.h"

#include "logger/logger.h"

#include <QMetaObject>

SystemDnsInspector::SystemDnsInspector(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_cancelled(std::make_shared<std::atomic<bool>>(false))
{
}

SystemDnsInspector::~SystemDnsInspector()
{
    m_cancelled->store(true);
    if (m_worker.joinable())
        m_worker.join();
}

void SystemDnsInspector::start()
{
    if (m_worker.joinable())
        return;
    m_worker = std::thread([this, path = m_path, cancelled = m_cancelled] {
        const SystemDns::ResolverConfiguration configuration = SystemDns::readResolverConfiguration(path);
        if (cancelled->load())
            return;
        // The destructor joins this thread before the object goes, and a queued call to a
        // destroyed object is dropped, so `this` is safe to name here.
        QMetaObject::invokeMethod(this, [this, configuration] { report(configuration); }, Qt::QueuedConnection);
    });
}

void SystemDnsInspector::report(const SystemDns::ResolverConfiguration &configuration)
{
    if (m_cancelled->load())
        return;
    if (!configuration.readable) {
        Logger() << "[SystemDNS][Startup]: resolver configuration unreadable:" << m_path;
    } else {
        // The machine's DNS is left as it is on Linux; the servers are only recorded.
        Logger() << "[SystemDNS][Startup]: resolver configuration " << m_path
                 << " nameservers=" << configuration.nameservers.join(QLatin1Char(',')) << "; no change needed";
    }
    emit finished(configuration);
}
