// The animated baseline of the idle CPU benchmark: a window of the size and place given as
// WIDTH HEIGHT X Y in which one 252 px disc animates its opacity and scale endlessly, with the
// same controls style, on the same display.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto number = [&arguments](int index, int fallback) {
        return index < arguments.size() ? arguments.at(index).toInt() : fallback;
    };
    const QString declaration = QStringLiteral(
        "import QtQuick\n"
        "Window { visible: true; title: \"Animated baseline\"; width: %1; height: %2; x: %3; y: %4;"
        " color: \"#f5f7fb\"\n"
        "  Rectangle { anchors.centerIn: parent; width: 252; height: 252; radius: 126; color: \"#3aa3eb\"\n"
        "    SequentialAnimation on opacity { loops: Animation.Infinite\n"
        "      NumberAnimation { from: 0.35; to: 1; duration: 1800; easing.type: Easing.InOutSine }\n"
        "      NumberAnimation { from: 1; to: 0.35; duration: 1800; easing.type: Easing.InOutSine } }\n"
        "    SequentialAnimation on scale { loops: Animation.Infinite\n"
        "      NumberAnimation { from: 0.9; to: 1.05; duration: 2200; easing.type: Easing.InOutSine }\n"
        "      NumberAnimation { from: 1.05; to: 0.9; duration: 2200; easing.type: Easing.InOutSine } } } }\n")
        .arg(number(1, 400)).arg(number(2, 900)).arg(number(3, 0)).arg(number(4, 0));
    QQmlApplicationEngine engine;
    engine.loadData(declaration.toUtf8());
    if (engine.rootObjects().isEmpty())
        return -1;
    return app.exec();
}
