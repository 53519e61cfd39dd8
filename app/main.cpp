#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include "buildInfo.h"

// Defined by the QML module library; referencing it keeps the library (and with it the
// module's compiled resources) linked into the client.
void qml_register_types_appclient();

int qMain(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(BuildInfo::organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(BuildInfo::applicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");

    volatile auto keepModuleLinked = &qml_register_types_appclient;
    (void)keepModuleLinked;

    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral(QUMO_QML_ROOT_URL)));
    if (engine.rootObjects().isEmpty())
        return -1;
    return app.exec();
}

int main(int argc, char **argv)
{
    return qMain(argc, argv);
}
