#include "network/trustedCertificates.h"

#include "logger/logger.h"

#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace TrustedCertificates {

int installFromEnvironment()
{
    const QString path = qEnvironmentVariable("QUMO_CA_CERTS");
    return path.isEmpty() ? 0 : installFromFile(path);
}

int installFromFile(const QString &pemPath)
{
    static QSet<QString> installed;
    if (installed.contains(pemPath))
        return 0;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemPath, QSsl::Pem);
    if (certificates.isEmpty()) {
        Logger() << "[Network][TrustedCertificates]: no certificate in " << pemPath;
        return 0;
    }
    installed.insert(pemPath);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    Logger() << "[Network][TrustedCertificates]: added " << int(certificates.size()) << " from " << pemPath;
    return int(certificates.size());
}

} // namespace TrustedCertificates
