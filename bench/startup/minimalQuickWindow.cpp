// The baseline of the start-up benchmark: the smallest Qt Quick window, with the same
// controls style, on the same display.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                      "Window { visible: true; title: \"Minimal Qt Quick\"; "
                                      "width: 400; height: 600; color: \"#3366cc\" }\n"));
    if (engine.rootObjects().isEmpty())
        return -1;
    return app.exec();
}
