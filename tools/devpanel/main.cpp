#include "devPanelServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

// qumo-devpanel --scenario FILE --cert PEM --key PEM [--port N] [--address IP]
//               [--request-log FILE] [--port-file FILE]
// Prints "listening https://<address>:<port>" once it accepts connections.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qumo-devpanel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local HTTPS stand-in for the Qumo VPN backend"));
    parser.addHelpOption();
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"), QStringLiteral("Scenario JSON file."),
                                            QStringLiteral("file"));
    const QCommandLineOption certOption(QStringLiteral("cert"), QStringLiteral("Server certificate chain (PEM)."),
                                        QStringLiteral("file"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("Server private key (PEM)."),
                                       QStringLiteral("file"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Loopback address."),
                                           QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption logOption(QStringLiteral("request-log"),
                                       QStringLiteral("Append every request as a JSON line to this file."),
                                       QStringLiteral("file"));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
                                            QStringLiteral("Write the chosen port to this file."),
                                            QStringLiteral("file"));
    parser.addOptions({scenarioOption, certOption, keyOption, portOption, addressOption, logOption, portFileOption});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(scenarioOption) || !parser.isSet(certOption) || !parser.isSet(keyOption)) {
        err << "qumo-devpanel: --scenario, --cert and --key are required\n";
        return 2;
    }
    const QHostAddress address(parser.value(addressOption));
    if (!address.isLoopback()) {
        err << "qumo-devpanel: only loopback addresses are served\n";
        return 2;
    }

    QString error;
    Scenario scenario;
    if (!scenario.load(parser.value(scenarioOption), &error)) {
        err << "qumo-devpanel: " << error << '\n';
        return 1;
    }
    DevPanelServer server(scenario);
    if (!server.setupTls(parser.value(certOption), parser.value(keyOption), &error)
        || !server.setRequestLog(parser.value(logOption), &error)) {
        err << "qumo-devpanel: " << error << '\n';
        return 1;
    }
    const quint16 port = server.start(address, quint16(parser.value(portOption).toUInt()));
    if (port == 0) {
        err << "qumo-devpanel: cannot listen on " << parser.value(addressOption) << ':' << parser.value(portOption)
            << '\n';
        return 1;
    }
    if (parser.isSet(portFileOption)) {
        QFile portFile(parser.value(portFileOption));
        if (portFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            portFile.write(QByteArray::number(port) + '\n');
    }
    QTextStream out(stdout);
    out << "listening https://" << server.host() << '\n';
    out.flush();
    return app.exec();
}
