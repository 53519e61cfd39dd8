#include "qmlTestSetup.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrl>

#include "browserlessDesktop.h"
#include "buildInfo.h"
#include "desktop/linkLauncher.h"
#include "desktop/qrCodeHandler.h"
#include "fakes/fakeAnnouncement.h"
#include "fakes/fakeAppConfig.h"
#include "fakes/fakeAppUpdater.h"
#include "fakes/fakeAuthFlows.h"
#include "fakes/fakeSaveFileChooser.h"
#include "fakes/fakeService.h"
#include "fakes/fakeStore.h"
#include "fakes/fakeSubscribeHandler.h"
#include "fakes/fakeSubscriptionPresentation.h"
#include "fakes/fakeTrayHandler.h"
#include "fakes/fakeVersionChecker.h"
#include "frameWaiter.h"
#include "qmlWarningGuard.h"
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

QStringList QmlTestSetup::reportedTexts(const QUrl &sourceDir) const
{
    static const QRegularExpression use(QStringLiteral(R"re(QUMO_REPORTED_TEXT\(\s*"([^"\\]*)"\s*\))re"));
    QStringList texts;
    QDirIterator files(sourceDir.toLocalFile(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto match = use.globalMatch(source); match.hasNext();) {
            const QString text = match.next().captured(1);
            if (!texts.contains(text))
                texts.append(text);
        }
    }
    return texts;
}

QmlTestSetup::~QmlTestSetup() = default;

void QmlTestSetup::makeBrowserless()
{
    m_browserless.reset();
    m_browserless = std::make_unique<BrowserlessDesktop>(BrowserlessDesktop::FailingOpener);
}

void QmlTestSetup::restoreDesktop()
{
    m_browserless.reset();
}

QStringList QmlTestSetup::browserlessLinks() const
{
    return m_browserless ? m_browserless->openedLinks() : QStringList();
}

void QmlTestSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    // A QML warning fails the test function it appears in.
    QmlWarningGuard::watch(engine);
    engine->addImportPath(QStringLiteral(QUMO_QML_IMPORT_DIR));
    // Every QML test file gets its own engine and with it fresh fakes.
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("appInfo"), m_appInfo);
    context->setContextProperty(QStringLiteral("qmlTestSetup"), this);
    context->setContextProperty(QStringLiteral("screenshotOutputDir"), qEnvironmentVariable("QUMO_SCREENSHOT_DIR"));
    context->setContextProperty(QStringLiteral("auth"), new FakeAuthFlows(engine));
    context->setContextProperty(QStringLiteral("appConfig"), new FakeAppConfig(engine));
    context->setContextProperty(QStringLiteral("service"), new FakeService(engine));
    context->setContextProperty(QStringLiteral("subscribeHandler"), new FakeSubscribeHandler(engine));
    context->setContextProperty(QStringLiteral("announcement"), new FakeAnnouncement(engine));
    context->setContextProperty(QStringLiteral("subscriptionPresentation"), new FakeSubscriptionPresentation(engine));
    context->setContextProperty(QStringLiteral("versionChecker"), new FakeVersionChecker(engine));
    context->setContextProperty(QStringLiteral("appUpdater"), new FakeAppUpdater(engine));
    context->setContextProperty(QStringLiteral("trayHandler"), new FakeTrayHandler(engine));
    context->setContextProperty(QStringLiteral("store"), new FakeStore(engine));
    // The real QR code renderer, with the save dialog answered by the test.
    auto *qrSaveChooser = new FakeSaveFileChooser(engine);
    auto *qrCode = new QrCodeHandler(engine);
    qrCode->setSaveFileChooser([qrSaveChooser](const QString &caption, const QString &proposed, const QString &filter) {
        return qrSaveChooser->choose(caption, proposed, filter);
    });
    qrCode->setReplaceConfirmer([qrSaveChooser](const QString &, const QrCodeHandler::ReplaceQuestion &question) {
        return qrSaveChooser->confirmReplace({question.title, question.text, question.replace, question.cancel});
    });
    context->setContextProperty(QStringLiteral("qrCode"), qrCode);
    context->setContextProperty(QStringLiteral("qrSaveChooser"), qrSaveChooser);
    // The real launcher: most tests replace LinkOpener's handler, so only copying reaches it;
    // the others meet a desktop without a browser (makeBrowserless).
    context->setContextProperty(QStringLiteral("linkLauncher"), new LinkLauncher(engine));
    // Waiting for a drawn frame without a signal spy on the render thread.
    context->setContextProperty(QStringLiteral("frameWaiter"), new FrameWaiter(engine));
}
