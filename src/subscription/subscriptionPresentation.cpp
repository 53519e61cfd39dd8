/*
 * Downloads a JSON document that says how subscription groups are shown and answers display and
 * sorting questions from it. parsePresentation() takes a document whole or not at all and fills
 * tables that lead from group names, plan names and plan ids to a group. ensureLoaded() starts the
 * fetch, completeFetch() drops answers meant for a source that has since changed, and
 * applyDocument() swaps the tables in and emits changed(). The lookups normalise their input just
 * as the parser does, then build a map for one group and locale, and the sort order of
 * subscriptions rests on those lookups.
 */
#include "subscription/subscriptionPresentation.h"

#include "api/userSubscribeItem.h"
#include "logger/logger.h"
#include "network/apiClient.h"
#include "network/endpointPool.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "network/remoteConfig.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Limits on a downloaded document. Going over any of the sizes and lengths up to maxEmojiLength
// rejects the whole document; nothing is cut to fit. Text lengths count UTF-16 units, so a
// character outside the basic plane takes two.
constexpr qsizetype maxDocumentBytes = 256 * 1024;
constexpr qsizetype maxGroups = 256;
constexpr qsizetype maxListEntries = 256;
constexpr qsizetype maxLocales = 64;
constexpr qsizetype maxGroupIdLength = 96;
constexpr qsizetype maxNameLength = 120;
constexpr qsizetype maxDescriptionLength = 600;
constexpr qsizetype maxEmojiLength = 32;
constexpr int fetchTimeoutMs = 10000;
// ensureLoaded() still refuses at exactly this age, so the first retry is possible after 30000 ms.
constexpr qint64 retryAfterMs = 29999;
// Read as seconds this number lies beyond the year 5000, read as milliseconds it lies in 1973, so
// times between the two are told apart by size alone.
constexpr qint64 firstMillisecondTime = 100000000000LL;

// group() strips this prefix and the parser refuses ids that begin with it, so stripping cannot
// damage the id of a loaded group.
const QString groupPrefix = QStringLiteral("group:");

// Names must pass through here both when they are stored and when they are looked up, or they will
// not meet: " Pro " and "PRO" both become "pro".
QString normalizePresentationKey(const QString &text)
{
    return text.trimmed().toCaseFolded();
}

QString normalizePresentationPlanId(const QString &text)
{
    // Allows 1 to 19 digits without sign or leading zero, so "007" gives an empty result. Some
    // 19-digit numbers still exceed a qint64, such as 9999999999999999999; toLongLong() reports
    // those through ok. An empty result is refused as a key by bindPresentationKey() and therefore
    // matches nothing in a lookup.
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{0,18}$"));
    if (!pattern.match(text).hasMatch())
        return QString();
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok && id > 0 ? QString::number(id) : QString();
}

bool isValidPresentationText(const QString &text, qsizetype maximum)
{
    if (text.isEmpty() || text.size() > maximum)
        return false;
    // Refuses control characters, line breaks and tabs included, so accepted text stays on one
    // line.
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString normalizeLocaleTag(const QString &locale)
{
    return locale.trimmed().replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

std::optional<QJsonObject> parsePresentationTranslations(const QJsonValue &value, qsizetype maximum)
{
    static const QRegularExpression tagPattern(QStringLiteral("^[a-z]{2,8}(-[a-z0-9]{1,8})*$"));
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (object.isEmpty() || object.size() > maxLocales)
        return std::nullopt;
    QJsonObject out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString tag = normalizeLocaleTag(it.key());
        // Tags are compared after normalising, so "en_US" and "en-us" in one object collide and
        // reject it; otherwise one of the two texts would be lost silently.
        if (!tagPattern.match(tag).hasMatch() || out.contains(tag) || !it.value().isString())
            return std::nullopt;
        const QString text = it.value().toString().trimmed();
        if (!isValidPresentationText(text, maximum))
            return std::nullopt;
        out.insert(tag, text);
    }
    return out;
}

// "#RRGGBB", upper-cased.
std::optional<QString> parseColour(const QJsonValue &value)
{
    // A value that is not a string reads as empty text and fails the length test.
    const QString text = value.toString();
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return text.toUpper();
}

// Reads "color", "color_light" and "color_dark" into colours; false rejects the document.
bool readColours(const QJsonObject &entry, QJsonObject &colours)
{
    // Later sources override earlier ones: a plain "color" string sets both modes, then
    // "color_light" and "color_dark" replace their own mode, then the modes of a "color" object
    // do. A "color" of "#112233" with a "color_dark" of "#000000" gives light "#112233" and dark
    // "#000000".
    const QJsonValue color = entry.value(QLatin1String("color"));
    if (color.isString()) {
        const std::optional<QString> both = parseColour(color);
        if (!both)
            return false;
        colours.insert(QStringLiteral("light"), *both);
        colours.insert(QStringLiteral("dark"), *both);
    } else if (!color.isUndefined() && !color.isObject()) {
        // A missing "color" is allowed, but null, a number or an array is not.
        return false;
    }
    for (const QString &mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        const QString key = QStringLiteral("color_") + mode;
        if (!entry.contains(key))
            continue;
        const std::optional<QString> value = parseColour(entry.value(key));
        if (!value)
            return false;
        colours.insert(mode, *value);
    }
    if (color.isObject()) {
        const QJsonObject modes = color.toObject();
        // An object that names neither mode is rejected, while unknown keys beside a known mode
        // are ignored.
        if (!modes.contains(QLatin1String("light")) && !modes.contains(QLatin1String("dark")))
            return false;
        for (const QString &mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            if (!modes.contains(mode))
                continue;
            const QJsonValue value = modes.value(mode);
            const std::optional<QString> parsed = value.isString() ? parseColour(value) : std::nullopt;
            if (!parsed)
                return false;
            colours.insert(mode, *parsed);
        }
    }
    return true;
}

bool isValidEmoji(const QString &text)
{
    if (!isValidPresentationText(text, maxEmojiLength))
        return false;
    // Refusing Latin letters, colons, slashes, angle brackets and blanks keeps out shortcodes such
    // as ":star:", markup and URLs.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'<' || u == u'>' || u == u':'
            || u == u'/' || u == u'\\' || c.isSpace())
            return false;
    }
    // Surrogate pairs must be joined into code points before their category can be asked. One
    // symbol is enough: a keycap digit passes through its U+20E3, while a plain "1" has none and
    // fails.
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(), [](uint cp) {
        return cp == 0x20E3 || QChar::category(char32_t(cp)) == QChar::Symbol_Other;
    });
}

// Binds key to groupId unless it is already bound to another group.
bool bindPresentationKey(QHash<QString, QString> &table, const QString &key, const QString &groupId)
{
    if (key.isEmpty())
        return false;
    const auto found = table.constFind(key);
    // Binding a key to the same group again succeeds, so a plan may be named like its own group. A
    // key claimed by two groups rejects the document, because a lookup could return only one of
    // them.
    if (found != table.constEnd())
        return found.value() == groupId;
    table.insert(key, groupId);
    return true;
}

// Reads one group's entry and its plan lists into out; false rejects the document.
bool readGroup(const QString &groupId, const QJsonObject &source, ParsedPresentation &out, QJsonObject &entry)
{
    // The tables in out are filled while reading, so after a false they may hold part of a group;
    // parsePresentation() then discards them all.
    if (source.contains(QLatin1String("order"))) {
        const QJsonValue order = source.value(QLatin1String("order"));
        if (!order.isDouble())
            return false;
        const double value = order.toDouble();
        // The range is checked before the cast, since converting a double that does not fit an int
        // is undefined. 3.0 is accepted as 3, and 2.5 is refused.
        if (!std::isfinite(value) || std::trunc(value) != value || value < std::numeric_limits<int>::min()
            || value > std::numeric_limits<int>::max())
            return false;
        entry.insert(QStringLiteral("order"), int(value));
    }

    const std::pair<const char *, qsizetype> textFields[] = {
        {"name", maxNameLength}, {"badge_name", maxNameLength}, {"description", maxDescriptionLength}};
    for (const auto &[field, maximum] : textFields) {
        const QString key = QLatin1String(field);
        if (!source.contains(key))
            continue;
        const std::optional<QJsonObject> translations = parsePresentationTranslations(source.value(key), maximum);
        if (!translations)
            return false;
        entry.insert(key, *translations);
    }

    QJsonObject colours;
    if (!readColours(source, colours))
        return false;
    // Left out when empty, so that the check for an empty entry and the contains() test in
    // buildPresentationMap() see no colour.
    if (!colours.isEmpty())
        entry.insert(QStringLiteral("color"), colours);

    if (source.contains(QLatin1String("emoji"))) {
        const QJsonValue emoji = source.value(QLatin1String("emoji"));
        if (!isValidEmoji(emoji.toString()))
            return false;
        entry.insert(QStringLiteral("emoji"), emoji);
    }

    // Plan lists alone do not make a group: there would be nothing to show for it.
    if (entry.isEmpty())
        return false;
    // Makes the group id itself usable as a name in plan(). It does not enter groupKeyByStoreName,
    // so by name storeGroup() finds only the listed plan names.
    if (!bindPresentationKey(out.groupKeyByName, groupId, groupId))
        return false;

    // Collects the plan names of this group alone; "plan_name_translations" is checked against
    // them further down.
    QSet<QString> planNames;
    const auto bindPlanName = [&](const QString &name) {
        if (!bindPresentationKey(out.groupKeyByName, name, groupId))
            return false;
        out.groupKeyByStoreName.insert(name, groupId);
        planNames.insert(name);
        return true;
    };

    // Comes in two forms: an object gives each plan name its translations, an array lists bare
    // names.
    if (source.contains(QLatin1String("plan_names"))) {
        const QJsonValue names = source.value(QLatin1String("plan_names"));
        if (names.isObject()) {
            const QJsonObject object = names.toObject();
            if (object.size() > maxListEntries)
                return false;
            QJsonObject stored;
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                const QString name = normalizePresentationKey(it.key());
                // Keys that normalise alike, such as "Pro" and "pro ", are refused here because
                // each carries its own texts. In the array form a repeated name passes, as it only
                // binds to the same group again.
                if (!isValidPresentationText(name, maxNameLength) || stored.contains(name))
                    return false;
                const std::optional<QJsonObject> translations =
                    parsePresentationTranslations(it.value(), maxNameLength);
                if (!translations || !bindPlanName(name))
                    return false;
                out.planNameTranslations.insert(name, *translations);
                stored.insert(name, *translations);
            }
            entry.insert(QStringLiteral("plan_names"), stored);
        } else if (names.isArray()) {
            const QJsonArray array = names.toArray();
            if (array.size() > maxListEntries)
                return false;
            for (const QJsonValue &element : array) {
                if (!element.isString())
                    return false;
                const QString name = normalizePresentationKey(element.toString());
                if (!isValidPresentationText(name, maxNameLength) || !bindPlanName(name))
                    return false;
            }
            entry.insert(QStringLiteral("plan_names"), array);
        } else {
            return false;
        }
    }

    if (source.contains(QLatin1String("plan_ids"))) {
        const QJsonValue ids = source.value(QLatin1String("plan_ids"));
        if (!ids.isArray() || ids.toArray().size() > maxListEntries)
            return false;
        for (const QJsonValue &element : ids.toArray()) {
            // An id has to be sent as a string; a JSON number is refused.
            if (!element.isString())
                return false;
            const QString id = normalizePresentationPlanId(element.toString().trimmed());
            if (!isValidPresentationText(id, maxNameLength) || !bindPresentationKey(out.groupKeyByPlanId, id, groupId))
                return false;
        }
        // No lookup reads this list from the entry. It is kept so that a change in it makes the
        // groups differ, which is what applyDocument() looks at.
        entry.insert(QStringLiteral("plan_ids"), ids);
    }

    // Has to come after "plan_names", because only names bound there may be translated here.
    if (source.contains(QLatin1String("plan_name_translations"))) {
        const QJsonValue value = source.value(QLatin1String("plan_name_translations"));
        if (!value.isObject() || value.toObject().size() > maxListEntries)
            return false;
        const QJsonObject object = value.toObject();
        QJsonObject stored;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString name = normalizePresentationKey(it.key());
            if (!planNames.contains(name) || stored.contains(name))
                return false;
            const std::optional<QJsonObject> translations = parsePresentationTranslations(it.value(), maxNameLength);
            if (!translations)
                return false;
            // The object form of "plan_names" may have translated this name already. A second set
            // must be equal to the first, so neither place needs to win over the other.
            const auto known = out.planNameTranslations.constFind(name);
            if (known != out.planNameTranslations.constEnd() && known.value() != *translations)
                return false;
            out.planNameTranslations.insert(name, *translations);
            stored.insert(name, *translations);
        }
        entry.insert(QStringLiteral("plan_name_translations"), stored);
    }
    return true;
}

// Times of the backend are seconds or milliseconds.
qint64 timeInMs(qint64 value)
{
    // 1700000000 becomes 1700000000000, while 1700000000000 stays as it is; zero and negative
    // values pass unchanged.
    return value > 0 && value < firstMillisecondTime ? value * 1000 : value;
}

} // namespace

QString presentationSourceIdentity(const QStringList &urls)
{
    if (urls.isEmpty())
        return QString();
    QStringList sorted = urls;
    // Sorting makes the identity depend on which URLs there are and not on their order, so a mere
    // reordering does not make syncSource() drop the loaded document.
    std::sort(sorted.begin(), sorted.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("/qumo.json\n"));
    hash.addData(sorted.join(QLatin1Char('\n')).toUtf8());
    return QStringLiteral("subscriptionPresentation/") + QString::fromLatin1(hash.result().toHex());
}

QString presentationTextForLocale(const QJsonObject &translations, const QString &locale)
{
    const QString tag = normalizeLocaleTag(locale);
    QStringList candidates{tag};
    if (tag == QLatin1String("zh") || tag.startsWith(QLatin1String("zh-hans")))
        candidates.append(QStringLiteral("zh-cn"));
    else if (tag.startsWith(QLatin1String("zh-hant")) || tag == QLatin1String("zh-hk") || tag == QLatin1String("zh-mo"))
        candidates.append(QStringLiteral("zh-tw"));
    candidates.append(tag.section(QLatin1Char('-'), 0, 0));
    candidates.append(QStringLiteral("en"));
    for (const QString &candidate : candidates) {
        const QString text = translations.value(candidate).toString();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

SubscriptionPresentation &SubscriptionPresentation::instance()
{
    static SubscriptionPresentation presentation(RemoteConfig::instance());
    return presentation;
}

SubscriptionPresentation::SubscriptionPresentation(RemoteConfig &remoteConfig)
    : config(remoteConfig)
{
    // The old source's data is dropped at once, but loading waits for the next pass of the event
    // loop, when the other receivers of this signal have run.
    connect(&config, &RemoteConfig::subplanUrlsChanged, this, [this] {
        syncSource();
        QTimer::singleShot(0, this, [this] { ensureLoaded(); });
    });
    syncSource();
}

SubscriptionPresentation::~SubscriptionPresentation() = default;

std::optional<ParsedPresentation> SubscriptionPresentation::parsePresentation(const QByteArray &body)
{
    // Checked before parsing, so an oversized body costs no JSON work.
    if (body.isEmpty() || body.size() > maxDocumentBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue groupsValue = document.object().value(QLatin1String("groups"));
    if (!groupsValue.isObject())
        return std::nullopt;
    const QJsonObject groups = groupsValue.toObject();
    if (groups.isEmpty() || groups.size() > maxGroups)
        return std::nullopt;

    ParsedPresentation out;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        const QString groupId = normalizePresentationKey(it.key());
        // Ids are compared after normalising, so "VIP" and "vip" in one document reject it.
        if (!isValidPresentationText(groupId, maxGroupIdLength) || groupId.startsWith(groupPrefix)
            || out.groups.contains(groupId) || !it.value().isObject())
            return std::nullopt;
        QJsonObject entry;
        if (!readGroup(groupId, it.value().toObject(), out, entry))
            return std::nullopt;
        out.groups.insert(groupId, entry);
    }
    return out;
}

QString SubscriptionPresentation::currentIdentity() const
{
    return presentationSourceIdentity(config.subplanUrlPool().endpoints());
}

void SubscriptionPresentation::syncSource()
{
    const QString identity = currentIdentity();
    if (identity == sourceIdentity)
        return;
    // Set before changed() is emitted below, so a receiver that calls back into here finds the
    // identity equal and returns.
    sourceIdentity = identity;
    fetchInFlight = false;
    // Makes completeFetch() ignore the answer of a fetch still running for the old source.
    ++generation;
    loaded = false;
    // Lifts the retry wait, which belonged to the old source, so the new one can be fetched
    // immediately.
    lastFetch.invalidate();

    // changed() is sent only when there was something to take away.
    const bool held = !tables.groups.isEmpty();
    tables = ParsedPresentation();
    if (held) {
        ++m_revision;
        emit changed();
    }
}

// Can be called as often as wanted: it starts at most one fetch at a time, and after a success
// none until the source changes.
void SubscriptionPresentation::ensureLoaded()
{
    syncSource();
    if (config.subplanUrlPool().endpoints().isEmpty()) {
        if (waitingForConfig)
            return;
        // Set before whenReady(), so that it ends up cleared even if the callback runs at once.
        // The callback goes on only when endpoints have arrived; otherwise it stops there instead
        // of looping, and a later call may ask again.
        waitingForConfig = true;
        config.refreshIfStale();
        config.whenReady(this, [this] {
            waitingForConfig = false;
            if (!config.subplanUrlPool().endpoints().isEmpty())
                ensureLoaded();
        });
        return;
    }
    if (fetchInFlight || loaded || (lastFetch.isValid() && lastFetch.elapsed() <= retryAfterMs))
        return;

    fetchInFlight = true;
    lastFetch.start();
    // The generation and identity travel with the request by value, so the answer can be compared
    // with the source in force when it arrives.
    const quint64 fetchGeneration = generation;
    const QString fetchIdentity = sourceIdentity;
    ApiClient::sendWithFailover(
        config.subplanUrlPool(),
        [](const QString &url) {
            return NetworkRequest::get(QUrl(url, QUrl::TolerantMode))
                .setHeader("Accept", "application/json")
                .setTransferTimeout(fetchTimeoutMs)
                .setAttemptTimeout(fetchTimeoutMs);
        },
        // A document that fails validation counts against its endpoint, so the next one is tried.
        [](const NetworkResult &result) { return result.ok() && parsePresentation(result.body).has_value(); }, this,
        [this, fetchGeneration, fetchIdentity](const NetworkResult &result) {
            completeFetch(fetchGeneration, fetchIdentity, result.requestId, result.ok(), result.body);
        });
}

void SubscriptionPresentation::completeFetch(quint64 fetchGeneration, const QString &fetchIdentity,
                                             const QString &requestId, bool ok, const QByteArray &body)
{
    // The pool is asked again because it may have changed before syncSource() noticed.
    // fetchInFlight is left alone here, since it may already belong to a newer fetch; syncSource()
    // resets it when the source changes.
    if (fetchGeneration != generation || currentIdentity() != fetchIdentity)
        return;
    fetchInFlight = false;
    // Restarted so that the retry wait counts from the end of the fetch, not from its start.
    lastFetch.start();
    if (ok)
        ok = applyDocument(body);
    // Applying emits changed(), whose receivers may have moved the source on.
    if (fetchGeneration != generation || sourceIdentity != fetchIdentity)
        return;
    if (ok) {
        // Marking a source that has just been replaced as loaded would keep ensureLoaded() from
        // fetching the new one, hence the second check above.
        loaded = true;
        Logger() << "[SubscriptionPresentation]: applied, requestId=" << requestId;
    } else {
        Logger() << "[SubscriptionPresentation]: fetch failed, retaining available presentation, requestId="
                 << requestId;
    }
}

bool SubscriptionPresentation::applyDocument(const QByteArray &body)
{
    // The check in ensureLoaded() keeps only a yes or no, so the body is parsed a second time
    // here.
    std::optional<ParsedPresentation> parsed = parsePresentation(body);
    if (!parsed)
        return false;
    // Comparing the groups alone is enough because each value that feeds another table is also
    // stored in its group's entry. A new field that fills a table must be stored there too, or its
    // changes go unnoticed. An unchanged document still counts as applied, but sends no signal.
    if (parsed->groups != tables.groups) {
        tables = std::move(*parsed);
        ++m_revision;
        emit changed();
    }
    return true;
}

QVariantMap SubscriptionPresentation::buildPresentationMap(const QString &groupId, const QString &locale,
                                                           const QString &labelField) const
{
    // An unknown group gives an empty entry and so an empty map; fields without a value are left
    // out instead of being set empty.
    const QJsonObject entry = tables.groups.value(groupId).toObject();
    QVariantMap map;
    // "name" steps in only when the entry lacks the wanted field. A "badge_name" without text for
    // the locale or its fallbacks leaves the map without a label.
    const QString field = entry.contains(labelField) ? labelField : QStringLiteral("name");
    const QString label = presentationTextForLocale(entry.value(field).toObject(), locale);
    if (!label.isEmpty())
        map.insert(QStringLiteral("label"), label);
    const QString description = presentationTextForLocale(entry.value(QLatin1String("description")).toObject(), locale);
    if (!description.isEmpty())
        map.insert(QStringLiteral("description"), description);
    if (entry.contains(QLatin1String("emoji")))
        map.insert(QStringLiteral("emoji"), entry.value(QLatin1String("emoji")).toString());
    if (entry.contains(QLatin1String("color")))
        map.insert(QStringLiteral("color"), entry.value(QLatin1String("color")).toObject().toVariantMap());
    if (entry.contains(QLatin1String("order")))
        map.insert(QStringLiteral("order"), entry.value(QLatin1String("order")).toInt());
    return map;
}

QVariantMap SubscriptionPresentation::group(const QString &groupId, const QString &locale) const
{
    QString key = normalizePresentationKey(groupId);
    // Tested after normalising, so "Group:VIP" also leads to "vip".
    if (key.startsWith(groupPrefix))
        key.remove(0, groupPrefix.size());
    return buildPresentationMap(key, locale, QStringLiteral("name"));
}

QVariantMap SubscriptionPresentation::plan(const QString &name, const QString &catalogId, const QString &tier,
                                           const QString &locale) const
{
    // The plan id is tried first, then the name, then the tier used directly as a group id. An
    // unusable id such as "0" normalises to empty, which is never a key, so the name decides.
    QString id = tables.groupKeyByPlanId.value(normalizePresentationPlanId(catalogId.trimmed()));
    if (id.isEmpty())
        id = tables.groupKeyByName.value(normalizePresentationKey(name));
    if (id.isEmpty())
        id = normalizePresentationKey(tier);
    // Matters only for an id taken from the tier, since ids from the tables belong to loaded
    // groups.
    if (id == QLatin1String("vip_trial") && !tables.groups.contains(id))
        id = QStringLiteral("trial");
    return buildPresentationMap(id, locale, QStringLiteral("badge_name"));
}

QString SubscriptionPresentation::storePlanName(const QString &backendName, const QString &locale) const
{
    const QString text =
        presentationTextForLocale(tables.planNameTranslations.value(normalizePresentationKey(backendName)), locale);
    // An unknown plan keeps the backend's own spelling, not the normalised key.
    return text.isEmpty() ? backendName : text;
}

QVariantMap SubscriptionPresentation::storeGroup(const QString &backendName, const QString &catalogId,
                                                 const QString &locale) const
{
    QString id = tables.groupKeyByPlanId.value(normalizePresentationPlanId(catalogId.trimmed()));
    if (id.isEmpty())
        id = tables.groupKeyByStoreName.value(normalizePresentationKey(backendName));
    // Unlike plan() there is no fallback to a tier: an empty map says the plan belongs to no
    // group. A plan that is found has both an id and a label, if need be the id as its label.
    if (id.isEmpty())
        return {};
    QVariantMap map = buildPresentationMap(id, locale, QStringLiteral("badge_name"));
    map.insert(QStringLiteral("id"), id);
    if (!map.contains(QLatin1String("label")))
        map.insert(QStringLiteral("label"), id);
    return map;
}

int SubscriptionPresentation::presentationOrderRank(const API::UserSubscribeItem &item) const
{
    QString tierKey;
    // Lower ranks come first, and a tier without a case keeps the maximum and goes last. An order
    // from the document shares this scale: 30 falls behind a Vip item that has no order (20) and
    // ahead of such a Free one (40).
    int fallback = std::numeric_limits<int>::max();
    switch (item.tier()) {
    case API::SubscribeTier::VipTrial:
        tierKey = QStringLiteral("vip_trial");
        fallback = 25;
        break;
    case API::SubscribeTier::Vip:
        tierKey = QStringLiteral("vip");
        fallback = 20;
        break;
    case API::SubscribeTier::Free:
        tierKey = QStringLiteral("free");
        fallback = 40;
        break;
    }
    // The numeric id is used only when the text form is empty.
    const QString catalogId =
        item.subscribe_id_string.isEmpty() ? QString::number(item.subscribe_id) : item.subscribe_id_string;
    // Only "order" is read from the map, so the locale does not matter.
    const QVariantMap map = plan(item.subscribe.name, catalogId, tierKey, QString());
    const auto order = map.constFind(QStringLiteral("order"));
    return order != map.constEnd() ? order->toInt() : fallback;
}

bool SubscriptionPresentation::presentationOrderLess(const API::UserSubscribeItem &a,
                                                     const API::UserSubscribeItem &b) const
{
    // Each step decides only when the two items differ in it; otherwise the next one is asked.
    const int rankA = presentationOrderRank(a);
    const int rankB = presentationOrderRank(b);
    if (rankA != rankB)
        return rankA < rankB;

    // No expiry counts as the latest.
    const auto expiry = [](qint64 value) {
        // An expiry of 0 becomes the largest value and so sorts ahead of any dated item of the
        // same rank.
        return value <= 0 ? std::numeric_limits<qint64>::max() : timeInMs(value);
    };
    if (expiry(a.expire_time) != expiry(b.expire_time))
        return expiry(a.expire_time) > expiry(b.expire_time);
    if ((a.status == 1) != (b.status == 1))
        return a.status == 1;
    if ((a.order_id > 0) != (b.order_id > 0))
        return a.order_id > 0;
    // Converted first, so that a time in seconds and one in milliseconds compare correctly; the
    // newer item comes first.
    if (timeInMs(a.created_at) != timeInMs(b.created_at))
        return timeInMs(a.created_at) > timeInMs(b.created_at);
    // Must stay a strict comparison: an item may not count as less than itself, or the sort's
    // requirements are broken.
    return a.id > b.id;
}

void SubscriptionPresentation::sortSubscriptions(std::vector<API::UserSubscribeItem> &items) const
{
    // Items equal in every step keep the order they came in. Ranks are looked up anew for each
    // comparison, so the tables must not change during the sort.
    std::stable_sort(items.begin(), items.end(),
                     [this](const API::UserSubscribeItem &a, const API::UserSubscribeItem &b) {
                         return presentationOrderLess(a, b);
                     });
}
