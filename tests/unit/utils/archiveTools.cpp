/*
 * Reads archives by handing them to tar, python3 and gzip as child processes, and builds record
 * lines for test input. The readers of whole archives first write the bytes to a temporary
 * directory that lives until the tool has finished, while gunzip feeds its data through standard
 * input. All of them go through run, whose ok flag decides whether the output is used or an empty
 * result is returned.
 */
#include "archiveTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The path is valid only as long as dir lives. If the file can't be opened the path is returned
// all the same, and the tool then fails on it.
QString writeTemporary(const QTemporaryDir &dir, const QByteArray &data)
{
    const QString path = dir.filePath(QStringLiteral("archive.tar.gz"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return path;
}

QByteArray run(const QString &program, const QStringList &arguments, bool *ok, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Closing the channel gives the child its end of input; gzip reading from standard input would
    // otherwise keep waiting.
    process.closeWriteChannel();
    // Waits at most 30 seconds. A timeout or a program that does not start gives false here, and
    // so a false ok.
    const bool finished = process.waitForFinished(30000);
    *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

QStringList lines(const QByteArray &output)
{
    QStringList result;
    // Output ending in a newline splits into one empty last piece, which is skipped: "a\nb\n"
    // gives a and b.
    for (const QByteArray &line : output.split('\n')) {
        if (!line.isEmpty())
            result.append(QString::fromUtf8(line));
    }
    return result;
}

} // namespace

QStringList ArchiveTools::tarMembers(const QByteArray &archive)
{
    QTemporaryDir dir;
    bool ok = false;
    const QByteArray output = run(QStringLiteral("tar"), {QStringLiteral("tzf"), writeTemporary(dir, archive)}, &ok);
    return ok ? lines(output) : QStringList();
}

QMap<QString, QByteArray> ArchiveTools::tarContents(const QByteArray &archive)
{
    QTemporaryDir dir;
    const QString path = writeTemporary(dir, archive);
    // A directory of its own keeps the extracted files apart from archive.tar.gz, which would
    // otherwise be listed as a member.
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    bool ok = false;
    run(QStringLiteral("tar"), {QStringLiteral("xzf"), path, QStringLiteral("-C"), out}, &ok);
    QMap<QString, QByteArray> contents;
    if (!ok)
        return contents;
    // Looks at the top level only, without subdirectories. The map sorts by name, so the order of
    // members has to be checked with tarMembers.
    QDirIterator it(out, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            contents.insert(it.fileName(), file.readAll());
    }
    return contents;
}

QStringList ArchiveTools::pythonTarMembers(const QByteArray &archive, bool *available)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    *available = !python.isEmpty();
    if (python.isEmpty())
        return {};
    QTemporaryDir dir;
    bool ok = false;
    // The script's assert also fails for a member without content; python3 then exits with an
    // error and the list is empty, although *available stays true.
    const QByteArray output =
        run(python,
            {QStringLiteral("-c"),
             QStringLiteral("import sys, tarfile\n"
                            "with tarfile.open(sys.argv[1], 'r:gz') as t:\n"
                            "    for m in t.getmembers():\n"
                            "        assert m.isreg() and t.extractfile(m).read()\n"
                            "        print(m.name)\n"),
             writeTemporary(dir, archive)},
            &ok);
    return ok ? lines(output) : QStringList();
}

QByteArray ArchiveTools::gunzip(const QByteArray &data, bool *ok)
{
    return run(QStringLiteral("gzip"), {QStringLiteral("-dc")}, ok, data);
}

QByteArray ArchiveTools::recordLine(const QString &source, int dataBytes, const QString &keyId)
{
    // Three of these bytes encode as "Wlpa", a pattern that tests can search for and damage.
    const QByteArray data(dataBytes, '\x5a');
    // QJsonObject keeps its keys sorted, which gives the order data, key_id, source.
    const QJsonObject record{{QStringLiteral("data"), QString::fromLatin1(data.toBase64())},
                             {QStringLiteral("key_id"), keyId},
                             {QStringLiteral("source"), source}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}
