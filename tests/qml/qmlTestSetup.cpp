#include "qmlTestSetup.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

#include "buildInfo.h"
#include "testProfile.h"

QmlTestSetup::QmlTestSetup()
{
    TestProfile::isolate();
    TestProfile::useApplicationNames();
    const QString settingsPath = TestProfile::root() + QStringLiteral("/config/qumo/qumo.ini");
    m_appInfo = {
        {QStringLiteral("name"), QString::fromLatin1(BuildInfo::displayName)},
        {QStringLiteral("version"), QString::fromLatin1(BuildInfo::version)},
        {QStringLiteral("versionCode"), BuildInfo::versionCode},
        {QStringLiteral("organization"), QString::fromLatin1(BuildInfo::organizationName)},
        {QStringLiteral("package"), QString::fromLatin1(BuildInfo::packageIdentifier)},
        {QStringLiteral("settingsFilePath"), settingsPath},
        {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsPath)},
    };
}

void QmlTestSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral(QUMO_QML_IMPORT_DIR));
    engine->rootContext()->setContextProperty(QStringLiteral("appInfo"), m_appInfo);
}
