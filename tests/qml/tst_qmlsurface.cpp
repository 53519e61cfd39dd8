// Every member that the QML module reads on a context object ("service.isConnected",
// "auth.login(...)", a Connections handler "function onLoginFailed" with "target: auth") must
// exist on the real class that the client publishes under that name and on the fake that the
// QML tests publish, so the fakes cannot drift from the real objects.

#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QMetaObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "config/appConfig.h"
#include "desktop/linkLauncher.h"
#include "desktop/qrCodeHandler.h"
#include "desktop/trayHandler.h"
#include "main/appInfo.h"
#include "qmlTestSetup.h"
#include "service/service.h"
#include "subscription/subscription.h"
#include "subscription/subscriptionPresentation.h"
#include "version/appUpdater.h"
#include "version/versionChecker.h"
#include "zezova/announcementHandler.h"
#include "zezova/authHandler.h"
#include "zezova/storeHandler.h"
#include "zezova/subscribeHandler.h"

namespace {

// One use of a member in the QML sources.
struct MemberUse
{
    QString object;
    QString member;
    bool signal = false; // a Connections handler, which needs a signal
    QString where; // "file:line"
};

// The real class behind each QObject that the client publishes on the root context.
const QHash<QString, const QMetaObject *> &realClasses()
{
    static const QHash<QString, const QMetaObject *> classes{
        {QStringLiteral("auth"), &AuthHandler::staticMetaObject},
        {QStringLiteral("appConfig"), &AppConfig::staticMetaObject},
        {QStringLiteral("service"), &service::staticMetaObject},
        {QStringLiteral("subscription"), &SubscriptionHandler::staticMetaObject},
        {QStringLiteral("subscribeHandler"), &SubscribeHandler::staticMetaObject},
        {QStringLiteral("store"), &StoreHandler::staticMetaObject},
        {QStringLiteral("announcement"), &AnnouncementHandler::staticMetaObject},
        {QStringLiteral("versionChecker"), &VersionChecker::staticMetaObject},
        {QStringLiteral("subscriptionPresentation"), &SubscriptionPresentation::staticMetaObject},
        {QStringLiteral("appUpdater"), &AppUpdater::staticMetaObject},
        {QStringLiteral("qrCode"), &QrCodeHandler::staticMetaObject},
        {QStringLiteral("linkLauncher"), &LinkLauncher::staticMetaObject},
        {QStringLiteral("trayHandler"), &TrayHandler::staticMetaObject},
    };
    return classes;
}

// The text with comments and string literals blanked out (line breaks kept), so that neither
// "qrc:/icons/store.svg" nor a comment that mentions "service.start" counts as a use.
QString codeOnly(const QString &text)
{
    QString out = text;
    qsizetype i = 0;
    const qsizetype n = out.size();
    const auto blank = [&out](qsizetype at) {
        if (out[at] != QLatin1Char('\n'))
            out[at] = QLatin1Char(' ');
    };
    while (i < n) {
        const QChar c = out[i];
        const QChar next = i + 1 < n ? out[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            while (i < n && out[i] != QLatin1Char('\n'))
                blank(i++);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            blank(i++);
            blank(i++);
            while (i < n && !(out[i] == QLatin1Char('*') && i + 1 < n && out[i + 1] == QLatin1Char('/')))
                blank(i++);
            for (int k = 0; k < 2 && i < n; ++k)
                blank(i++);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            ++i;
            while (i < n && out[i] != c) {
                if (out[i] == QLatin1Char('\\') && i + 1 < n)
                    blank(i++);
                blank(i++);
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

int lineAt(const QString &text, qsizetype offset)
{
    return int(QStringView(text).left(offset).count(QLatin1Char('\n'))) + 1;
}

// The end of the block whose "{" is at open (the offset of its "}"), or -1.
qsizetype blockEnd(const QString &code, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code[i] == QLatin1Char('{'))
            ++depth;
        else if (code[i] == QLatin1Char('}') && --depth == 0)
            return i;
    }
    return -1;
}

// The file's own names for published objects: a property whose value names exactly one of
// names as an object ("typeof announcement !== \"undefined\" && announcement ? announcement : stub"),
// not one of its members. The value may go on over lines that end or begin with an operator.
QHash<QString, QString> aliasesIn(const QString &code, const QStringList &names)
{
    QHash<QString, QString> aliases;
    const QRegularExpression declaration(QStringLiteral("(?<![\\w.])property\\s+[\\w.<>]+\\s+(\\w+)\\s*:"));
    const QRegularExpression bare(QStringLiteral("(?<![\\w.])(%1)\\b(?!\\s*\\.)").arg(names.join(QLatin1Char('|'))));
    const QRegularExpression endsWithOperator(QStringLiteral("(&&|\\|\\||\\?|:|\\(|\\+)\\s*$"));
    const QRegularExpression beginsWithOperator(QStringLiteral("^\\s*(&&|\\|\\||\\?|:)"));
    for (auto it = declaration.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        qsizetype end = code.indexOf(QLatin1Char('\n'), match.capturedEnd());
        while (end >= 0) {
            const qsizetype next = code.indexOf(QLatin1Char('\n'), end + 1);
            const QString line = code.mid(match.capturedEnd(), end - match.capturedEnd());
            const QString following = code.mid(end + 1, next < 0 ? -1 : next - end - 1);
            if (!endsWithOperator.match(line.section(QLatin1Char('\n'), -1)).hasMatch()
                && !beginsWithOperator.match(following).hasMatch())
                break;
            end = next;
        }
        const QString value = code.mid(match.capturedEnd(), end < 0 ? -1 : end - match.capturedEnd());
        QSet<QString> named;
        for (auto found = bare.globalMatch(value); found.hasNext();)
            named.insert(found.next().captured(1));
        if (named.size() == 1)
            aliases.insert(match.captured(1), *named.begin());
    }
    return aliases;
}

// The names the file declares itself (function and arrow parameters, var, let and const, properties,
// ids): in that file such a name is not the published object, wherever it is used.
QSet<QString> localNamesIn(const QString &code)
{
    QSet<QString> names;
    static const QRegularExpression parameters(
        QStringLiteral("(?:(?<![\\w.])function\\s*\\w*\\s*\\(([^)]*)\\)|\\(([^()]*)\\)\\s*=>)"));
    for (auto it = parameters.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString list = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        for (const QString &parameter : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            names.insert(parameter.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('='), 0, 0).trimmed());
    }
    static const QRegularExpression declared(
        QStringLiteral("(?:(?<![\\w.])(?:var|let|const)\\s+(\\w+)|(?<![\\w.])property\\s+[\\w.<>]+\\s+(\\w+)"
                       "|(?<![\\w.])id\\s*:\\s*(\\w+)|(?<![\\w.])(\\w+)\\s*=>)"));
    for (auto it = declared.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (int group = 1; group <= 4; ++group) {
            if (!match.captured(group).isEmpty())
                names.insert(match.captured(group));
        }
    }
    return names;
}

// The uses in one file's text: "<object>.<member>" where <object> is one of names (or the file's
// own name for one) and is not itself a member of something else, and the handlers of
// Connections blocks aimed at one of them.
QList<MemberUse> usesIn(const QString &text, const QString &file, const QStringList &names)
{
    const QString code = codeOnly(text);
    QList<MemberUse> uses;
    const QSet<QString> local = localNamesIn(code);
    QStringList published;
    for (const QString &name : names) {
        if (!local.contains(name))
            published << name;
    }
    if (published.isEmpty())
        return uses;
    const QHash<QString, QString> aliases = aliasesIn(code, published);
    const auto objectOf = [&](const QString &name) { return aliases.value(name, name); };
    const QStringList objects = published + aliases.keys();
    const QRegularExpression member(QStringLiteral("(?<![\\w.])(%1)\\s*\\.\\s*([A-Za-z_]\\w*)")
                                        .arg(objects.join(QLatin1Char('|'))));
    for (auto it = member.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        uses.append({objectOf(match.captured(1)), match.captured(2), false,
                     file + QLatin1Char(':') + QString::number(lineAt(code, match.capturedStart()))});
    }

    const QRegularExpression connections(QStringLiteral("(?<![\\w.])Connections\\s*\\{"));
    const QRegularExpression target(QStringLiteral("(?<![\\w.])target\\s*:\\s*([A-Za-z_]\\w*)\\s*(?:[;\\n}])"));
    const QRegularExpression handler(
        QStringLiteral("(?:(?<![\\w.])function\\s+on([A-Z]\\w*)\\s*\\(|(?<![\\w.])on([A-Z]\\w*)\\s*:)"));
    for (auto it = connections.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype open = match.capturedEnd() - 1;
        const qsizetype close = blockEnd(code, open);
        if (close < 0)
            continue;
        // Only the block's own lines, not those of nested objects or function bodies.
        QString own;
        int depth = 0;
        for (qsizetype i = open + 1; i < close; ++i) {
            const QChar c = code[i];
            if (c == QLatin1Char('{'))
                ++depth;
            own.append(depth == 0 || c == QLatin1Char('\n') ? c : QLatin1Char(' '));
            if (c == QLatin1Char('}'))
                --depth;
        }
        const QRegularExpressionMatch aimed = target.match(own);
        if (!aimed.hasMatch() || !objects.contains(aimed.captured(1)))
            continue;
        for (auto h = handler.globalMatch(own); h.hasNext();) {
            const QRegularExpressionMatch found = h.next();
            QString name = found.captured(1).isEmpty() ? found.captured(2) : found.captured(1);
            name[0] = name[0].toLower();
            const int line = lineAt(code, open) + lineAt(own, found.capturedStart()) - 1;
            uses.append({objectOf(aimed.captured(1)), name, true, file + QLatin1Char(':') + QString::number(line)});
        }
    }
    return uses;
}

// The QML module's sources.
QList<MemberUse> moduleUses(const QStringList &names)
{
    QList<MemberUse> uses;
    const QString root = qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/qml");
    QDirIterator files(root, {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        uses += usesIn(QString::fromUtf8(file.readAll()), path.mid(root.size() + 1), names);
    }
    return uses;
}

bool hasMember(const QMetaObject *meta, const QString &name, bool signal)
{
    const QByteArray wanted = name.toUtf8();
    if (!signal && meta->indexOfProperty(wanted.constData()) >= 0)
        return true;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() == wanted && (!signal || method.methodType() == QMetaMethod::Signal))
            return true;
    }
    return false;
}

// "file:line object.member" for every use that meta lacks.
QStringList missingOn(const QMetaObject *meta, const QList<MemberUse> &uses)
{
    QStringList missing;
    for (const MemberUse &use : uses) {
        if (!hasMember(meta, use.member, use.signal))
            missing << use.where + QLatin1Char(' ') + use.object + QLatin1Char('.') + use.member
                           + (use.signal ? QStringLiteral(" (signal)") : QString());
    }
    return missing;
}

// The keys of "appInfo.<key>" uses that map lacks.
QStringList missingKeys(const QVariantMap &map, const QList<MemberUse> &uses)
{
    QStringList missing;
    for (const MemberUse &use : uses) {
        if (!map.contains(use.member))
            missing << use.where + QStringLiteral(" appInfo.") + use.member;
    }
    return missing;
}

// A class that has one property and one signal, for the checker's own cases.
class Probe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready MEMBER m_ready NOTIFY readyChanged)

signals:
    void readyChanged();
    void failed(QString error);

private:
    bool m_ready = false;
};

} // namespace

class TestQmlSurface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_setup.qmlEngineAvailable(m_engine.get());
    }

    // The checker itself: what counts as a use, and that a missing member is reported.
    void checker_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("property and signal present")
            << QStringLiteral("Item { visible: probe.ready; Connections { target: probe\n function onFailed(e) {} } }")
            << QStringList();
        QTest::newRow("missing property")
            << QStringLiteral("Item {\n visible: probe.steady }") << QStringList{QStringLiteral("t.qml:2 probe.steady")};
        QTest::newRow("missing method call")
            << QStringLiteral("Item { onClicked: probe.start() }") << QStringList{QStringLiteral("t.qml:1 probe.start")};
        QTest::newRow("handler needs a signal")
            << QStringLiteral("Connections {\n target: probe\n function onReady() {}\n onSteadyChanged: x() }")
            << QStringList{QStringLiteral("t.qml:3 probe.ready (signal)"),
                           QStringLiteral("t.qml:4 probe.steadyChanged (signal)")};
        QTest::newRow("strings, comments and other objects' members")
            << QStringLiteral("Item { source: \"qrc:/probe.svg\" // probe.gone\n /* probe.gone */ x: other.probe.gone }")
            << QStringList();
        QTest::newRow("the file's own name for the object")
            << QStringLiteral("Item {\n readonly property QtObject p: typeof probe !== \"undefined\" && probe\n"
                              "     ? probe : stub\n property bool r: probe.ready\n x: p.steady\n"
                              " Connections { target: p\n function onGone() {} } }")
            << QStringList{QStringLiteral("t.qml:5 probe.steady"), QStringLiteral("t.qml:7 probe.gone (signal)")};
        QTest::newRow("a name the file declares itself")
            << QStringLiteral("Item {\n function label(probe) { return probe.gone }\n"
                              " function f() { const probe = 1; return probe.gone } }")
            << QStringList();
        QTest::newRow("handlers of nested objects and other targets")
            << QStringLiteral("Connections { target: other\n function onGone() {} }\n"
                              "Connections { target: probe\n Item { function onGone() {} } }")
            << QStringList();
    }

    void checker()
    {
        QFETCH(QString, qml);
        QFETCH(QStringList, missing);
        QCOMPARE(missingOn(&Probe::staticMetaObject, usesIn(qml, QStringLiteral("t.qml"), {QStringLiteral("probe")})),
                 missing);
    }

    // Each published object: the members the QML uses exist on the real class and on the fake.
    void members_data()
    {
        QTest::addColumn<QString>("object");
        QStringList names = realClasses().keys();
        names.sort();
        for (const QString &name : std::as_const(names))
            QTest::newRow(qPrintable(name)) << name;
    }

    void members()
    {
        QFETCH(QString, object);
        QList<MemberUse> uses;
        for (const MemberUse &use : moduleUses(realClasses().keys())) {
            if (use.object == object)
                uses << use;
        }
        if (uses.isEmpty())
            QSKIP("the QML module does not use this object");

        const QStringList missingOnReal = missingOn(realClasses().value(object), uses);
        QVERIFY2(missingOnReal.isEmpty(), qPrintable(QStringLiteral("not on the real object: ")
                                                     + missingOnReal.join(QStringLiteral(", "))));

        QObject *fake = m_engine->rootContext()->contextProperty(object).value<QObject *>();
        QVERIFY2(fake, qPrintable(QStringLiteral("the QML tests publish no fake \"%1\"").arg(object)));
        const QStringList missingOnFake = missingOn(fake->metaObject(), uses);
        QVERIFY2(missingOnFake.isEmpty(),
                 qPrintable(QStringLiteral("not on the fake: ") + missingOnFake.join(QStringLiteral(", "))));
    }

    // The client publishes exactly the objects listed above, so a new one is checked too.
    void everyPublishedObjectIsListed()
    {
        QFile main(qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/app/main.cpp"));
        QVERIFY(main.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(main.readAll());
        const QRegularExpression published(
            QStringLiteral("setContextProperty\\(QStringLiteral\\(\"(\\w+)\"\\),\\s*([^;]+)\\);"));
        QSet<QString> objects;
        for (auto it = published.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(1) != QLatin1String("appInfo"))
                objects.insert(match.captured(1));
        }
        QVERIFY(!objects.isEmpty());
        const QStringList listed = realClasses().keys();
        QCOMPARE(objects, QSet<QString>(listed.begin(), listed.end()));
    }

    // "appInfo" is a map: the keys the QML reads are in the client's map and in the tests' map.
    void appInfoKeys()
    {
        QList<MemberUse> uses;
        for (const MemberUse &use : moduleUses({QStringLiteral("appInfo")}))
            uses << use;
        QVERIFY(!uses.isEmpty());
        const QStringList missingOnReal = missingKeys(makeAppInfo(QStringLiteral("/tmp/qumo.ini")), uses);
        QVERIFY2(missingOnReal.isEmpty(), qPrintable(missingOnReal.join(QStringLiteral(", "))));
        const QVariantMap fake = m_engine->rootContext()->contextProperty(QStringLiteral("appInfo")).toMap();
        const QStringList missingOnFake = missingKeys(fake, uses);
        QVERIFY2(missingOnFake.isEmpty(), qPrintable(missingOnFake.join(QStringLiteral(", "))));
    }

private:
    QmlTestSetup m_setup;
    std::unique_ptr<QQmlEngine> m_engine;
};

QTEST_MAIN(TestQmlSurface)
#include "tst_qmlsurface.moc"
