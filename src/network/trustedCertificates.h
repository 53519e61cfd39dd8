#pragma once

#include <QString>

// Certificates trusted in addition to the system's, for local TLS servers (tests and the demo).
namespace TrustedCertificates {

// Adds the certificates of the PEM file named by QUMO_CA_CERTS to the process's default TLS
// configuration, once per file. Returns how many were added; 0 without the variable.
int installFromEnvironment();
int installFromFile(const QString &pemPath);

} // namespace TrustedCertificates
