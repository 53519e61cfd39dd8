#pragma once

#include "dns/systemDns.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

// One inspection of the system DNS on a worker thread. Destroying it cancels the
// inspection and waits for the worker, which only reads a small file.
class SystemDnsInspector : public QObject
{
    Q_OBJECT

public:
    explicit SystemDnsInspector(const QString &path, QObject *parent = nullptr);
    ~SystemDnsInspector() override;

    void start();

signals:
    // On the inspector's thread, once the inspection is over.
    void finished(const SystemDns::ResolverConfiguration &configuration);

private:
    void report(const SystemDns::ResolverConfiguration &configuration);

    QString m_path;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::thread m_worker;
};
