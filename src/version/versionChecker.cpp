/*
 * Fetches the version document, compares its versions with the running one and keeps the outcome
 * in fields that announce their changes. Both kinds of check enter through startCheck, which lets
 * one run at a time, and end in finishCheck, which starts the cooldown and emits checkFinished. In
 * between, a readable document goes to applyVersionResponse and a failed request to
 * finishWithError. The order of the setters matters, because each may emit at once and listeners
 * see the fields as they stand at that moment.
 */
#include "version/versionChecker.h"

#include "buildInfo.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "network/remoteConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace {

constexpr int requestTimeoutMs = 15000;
// The extra 999 ms make the truncated countdown start at 30 and reach 0 after exactly 30 seconds:
// at 29999 ms elapsed, 1000 / 1000 is still 1; at 30000 ms, 999 / 1000 is 0.
constexpr qint64 cooldownSpanMs = 30999;

QString textOf(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString().trimmed();
}

} // namespace

VersionChecker &VersionChecker::instance()
{
    static VersionChecker checker(RemoteConfig::instance());
    return checker;
}

VersionChecker::VersionChecker(RemoteConfig &config, const QString &currentVersion)
    : config(config)
    , runningVersion(currentVersion.isEmpty() ? QString::fromLatin1(BuildInfo::version) : currentVersion)
{
    cooldownTimer.setInterval(1000);
    cooldownTimer.setSingleShot(false);
    connect(&cooldownTimer, &QTimer::timeout, this, &VersionChecker::cooldownTick);
}

VersionChecker::~VersionChecker() = default;

int VersionChecker::checkCooldownRemaining() const
{
    if (!cooldownClock.isValid())
        return 0;
    return int(qMax<qint64>(0, (cooldownSpanMs - cooldownClock.elapsed()) / 1000));
}

// The grammar is tested first, then the text is cut at the first "-" or "+": "2.0.0-beta.1" is cut
// at index 5, leaving "2.0.0". A number above the int range, such as 2147483648, makes the whole
// text invalid. On false, parts may hold old or partial numbers, so use it only after true.
bool VersionChecker::parseVersion(const QString &text, QList<int> &parts)
{
    static const QRegularExpression grammar(QStringLiteral(
        "^[0-9]+(?:\\.[0-9]+)*(?:-[0-9A-Za-z]+(?:[.-][0-9A-Za-z]+)*)?(?:\\+[0-9A-Za-z]+(?:[.-][0-9A-Za-z]+)*)?$"));
    static const QRegularExpression suffixStart(QStringLiteral("[+-]"));
    const QString trimmed = text.trimmed();
    if (!grammar.match(trimmed).hasMatch())
        return false;
    const qsizetype suffix = trimmed.indexOf(suffixStart);
    const QString numeric = suffix < 0 ? trimmed : trimmed.left(suffix);

    parts.clear();
    for (const QString &piece : numeric.split(QLatin1Char('.'), Qt::KeepEmptyParts)) {
        if (piece.isEmpty())
            return false;
        bool ok = false;
        const qlonglong value = piece.toLongLong(&ok, 10);
        if (!ok || value < 0 || value > std::numeric_limits<int>::max())
            return false;
        parts.append(int(value));
    }
    return !parts.isEmpty();
}

// Numbers are compared one by one, with missing ones read as 0: "1.2" equals "1.2.0", and "1.10"
// is above "1.9". As 0 also stands for unparsable input, a caller that must tell the two apart has
// to call parseVersion first.
int VersionChecker::compareVersions(const QString &a, const QString &b)
{
    QList<int> left;
    QList<int> right;
    if (!parseVersion(a, left) || !parseVersion(b, right))
        return 0;
    const qsizetype length = qMax(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const int x = left.value(i, 0);
        const int y = right.value(i, 0);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

bool VersionChecker::isAcceptableUrl(const QString &text, bool strict)
{
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host(QUrl::FullyDecoded).isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (strict && url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return !strict && url.scheme() == QLatin1String("http");
}

void VersionChecker::checkMinimumSupportedVersion()
{
    startCheck(false);
}

// Within the cooldown the call returns without a signal. The minimum-version check does not look
// at the cooldown.
void VersionChecker::checkForUpdates()
{
    if (cooldownClock.isValid() && checkCooldownRemaining() > 0)
        return;
    startCheck(true);
}

void VersionChecker::exitApplication()
{
    QCoreApplication::quit();
}

void VersionChecker::startCheck(bool manual)
{
    // A request made while a check runs is dropped, and the running check keeps its own manual
    // flag.
    if (isChecking)
        return;
    manualCheck = manual;
    setErrorMessage(QString());
    setIsChecking(true);

    ApiClient::sendWithFailover(
        config.versionUrlPool(),
        [](const QString &endpoint) {
            return NetworkRequest::get(QUrl(endpoint, QUrl::TolerantMode))
                .setHeader("Accept", "application/json")
                .setTransferTimeout(requestTimeoutMs)
                .setAttemptTimeout(requestTimeoutMs);
        },
        [](const NetworkResult &result) { return result.ok() && result.json().isObject(); }, this,
        [this](const NetworkResult &result) {
            if (!result.ok()) {
                finishWithError(result.error->userMessage());
                return;
            }
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(result.body, &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
                finishWithError(QStringLiteral("Invalid version response"));
                return;
            }
            applyVersionResponse(document.object());
        });
}

void VersionChecker::applyVersionResponse(const QJsonObject &document)
{
    const QString update = textOf(document, QStringLiteral("update_url"));
    const bool updateUrlOk = isAcceptableUrl(update, false);
    if (updateUrlOk)
        setUpdateUrl(update);

    const QString latest = textOf(document, QStringLiteral("latest_version"));
    const QString windows = textOf(document.value(QStringLiteral("download_urls")).toObject(), QStringLiteral("windows"));
    QList<int> parts;
    // Both versions must parse, since compareVersions would report an unreadable one as equal.
    // Here parts is only scratch space.
    const bool latestOk = parseVersion(latest, parts) && parseVersion(runningVersion, parts);
    // This runs before the minimum is examined, so the release fields are already set if
    // failDocument ends the check. An unacceptable download address is blanked without discarding
    // the version itself.
    applyLatestRelease(latest, isAcceptableUrl(windows, true) ? windows : QString(), latestOk);

    const QString minimum = textOf(document, QStringLiteral("min_version"));
    if (minimum.isEmpty())
        return failDocument(QStringLiteral("Version response is missing min_version"));
    if (!parseVersion(minimum, parts))
        return failDocument(QStringLiteral("Version response has an invalid min_version"));
    if (!parseVersion(runningVersion, parts))
        return failDocument(QStringLiteral("App version cannot be compared to min_version"));

    setMinimumVersion(minimum);
    // A newest release below the minimum contradicts the document, for example latest 1.5.0 with
    // minimum 2.0.0, so the release fields are emptied again.
    if (latestCheckSucceeded && compareVersions(latest, minimum) < 0)
        applyLatestRelease(QString(), QString(), false);
    // A bad update_url is reported but does not fail the check; the address held before stays in
    // place.
    setErrorMessage(updateUrlOk ? QString() : QStringLiteral("Version response has an invalid update_url"));
    if (!errorMessage.isEmpty())
        Logger() << "[VersionChecker]: " << errorMessage;
    setUpdateRequired(compareVersions(runningVersion, minimum) < 0);
    finishCheck(true);
}

// A readable document without a usable minimum: the program stays usable, the newest-release
// fields keep what the document gave.
void VersionChecker::failDocument(const QString &text)
{
    setMinimumVersion(QString());
    setUpdateRequired(false);
    setErrorMessage(text);
    finishCheck(true);
}

// Clears the minimum and the release fields and lifts any update requirement, so an earlier
// check's verdict does not outlive a failed one. The update URL is kept.
void VersionChecker::finishWithError(const QString &text)
{
    Logger() << "[VersionChecker]: Check inconclusive; allowing app access: " << text;
    setErrorMessage(text);
    setMinimumVersion(QString());
    applyLatestRelease(QString(), QString(), false);
    setUpdateRequired(false);
    finishCheck(false);
}

// Callers set updateRequired before this runs. On the first check, canUseApp therefore does not
// turn true for a moment when an update is required.
void VersionChecker::finishCheck(bool metadataOk)
{
    // Copied because a listener of isCheckingChanged may start another check, which overwrites
    // manualCheck before checkFinished is emitted.
    const bool kind = manualCheck;
    if (metadataFetchSucceeded != metadataOk) {
        metadataFetchSucceeded = metadataOk;
        emit metadataFetchSucceededChanged();
    }
    cooldownClock.start();
    cooldownTimer.start();
    emit checkCooldownChanged();
    setChecked(true);
    setIsChecking(false);
    emit checkFinished(kind);
}

// The four fields change together and share one signal, which is emitted even when the values are
// the same as before.
void VersionChecker::applyLatestRelease(const QString &latest, const QString &download, bool ok)
{
    latestVersion = ok ? latest : QString();
    downloadUrl = ok ? download : QString();
    latestCheckSucceeded = ok;
    updateAvailable = ok && compareVersions(runningVersion, latest) < 0;
    emit latestVersionChanged();
}

void VersionChecker::cooldownTick()
{
    if (!cooldownClock.isValid() || checkCooldownRemaining() < 1)
        cooldownTimer.stop();
    // Emitted on the last tick too, so listeners get to read the final 0.
    emit checkCooldownChanged();
}

void VersionChecker::setUsageFlag(bool &field, bool value, void (VersionChecker::*changed)())
{
    if (field == value)
        return;
    // Sampled before the write, because field refers to a member that canUseApp may read. With
    // checked true, raising updateRequired turns canUseApp from true to false and emits both
    // signals.
    const bool couldUse = canUseApp();
    field = value;
    emit(this->*changed)();
    if (canUseApp() != couldUse)
        emit canUseAppChanged();
}

void VersionChecker::setIsChecking(bool value)
{
    setUsageFlag(isChecking, value, &VersionChecker::isCheckingChanged);
}

void VersionChecker::setChecked(bool value)
{
    setUsageFlag(checked, value, &VersionChecker::checkedChanged);
}

void VersionChecker::setUpdateRequired(bool value)
{
    setUsageFlag(updateRequired, value, &VersionChecker::updateRequiredChanged);
}

void VersionChecker::setMinimumVersion(const QString &value)
{
    if (minimumVersion == value)
        return;
    minimumVersion = value;
    emit minimumVersionChanged();
}

void VersionChecker::setUpdateUrl(const QString &value)
{
    if (updateUrl == value)
        return;
    updateUrl = value;
    emit updateUrlChanged();
}

void VersionChecker::setErrorMessage(const QString &value)
{
    if (errorMessage == value)
        return;
    errorMessage = value;
    emit errorMessageChanged();
}
