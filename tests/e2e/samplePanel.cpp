#include "samplePanel.h"

#include "devPanelFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

void startSamplePanel(std::unique_ptr<DevPanelServer> &panel)
{
    QVERIFY(!DevPanelFixture::certificateDir().isEmpty());
    QFile sample(qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/devpanel/sample.json"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    panel = DevPanelFixture::startInProcess(QJsonDocument::fromJson(sample.readAll()).object());
}
