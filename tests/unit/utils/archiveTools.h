#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Opens log archives with the system's own tools, so the format is checked by real readers.
namespace ArchiveTools {
// The member names as `tar tzf` lists them; empty list (and a failed check) when tar refuses it.
QStringList tarMembers(const QByteArray &archive);
// The members' contents as `tar xzf` extracts them.
QMap<QString, QByteArray> tarContents(const QByteArray &archive);
// The member names as Python's tarfile module reads them ("r:gz"); empty, with *available
// false, when python3 is not installed.
QStringList pythonTarMembers(const QByteArray &archive, bool *available);
// `gzip -dc` of the data; ok is false when gzip reports an error.
QByteArray gunzip(const QByteArray &data, bool *ok);

// A record line in the store's format (compact JSON, sorted keys) with `dataBytes` bytes of
// sealed data; the text is not really sealed, the archive never looks inside.
QByteArray recordLine(const QString &source, int dataBytes = 64, const QString &keyId = "0123456789abcdef");
} // namespace ArchiveTools
