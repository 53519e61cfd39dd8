#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The sing-box configuration document. The engine reads it, so every key, value and
// array order here is part of its contract.

// Whether the outbounds handed to buildConfig still need their sensitive values (servers,
// passwords, ids) registered with the log redaction. The share-link builders register
// theirs as they write them, so a document built straight from their output skips the walk.
enum class OutboundValues { Register, AlreadyRegistered };

// The four rule sets the geographic routing uses, in the order the document lists them.
QStringList ruleSetTags();

// The whole document for one subscription's outbounds, or an empty object on failure
// (logged). Reads the preferences noRules and lanProxy at the moment it needs them.
QJsonObject buildConfig(const QJsonArray &outbounds, const QStringList &tags, const QString &controller,
                        const QString &secret, const QString &selectorTag, bool tun, const QString &selectorDefault,
                        int mixedPort, OutboundValues values = OutboundValues::Register);

// The sections, as buildConfig assembles them.
QJsonArray createOutbounds(const QJsonArray &outbounds, const QStringList &tags, const QString &selectorTag,
                           const QString &selectorDefault, OutboundValues values = OutboundValues::Register);
QJsonObject createSelector(const QStringList &tags, const QString &selectorTag, const QString &selectorDefault);
QJsonObject createDirect();
QJsonObject createRoute(const QString &selectorTag);
// Publishes the bundled rule sets into the rule directory and returns that directory,
// or an empty string on failure (logged).
QString extractRuleSets(const QStringList &tags);
QJsonObject createLog();
QJsonObject createDns(const QString &selectorTag);
QJsonArray createInbounds(bool tun, int mixedPort);
QJsonObject createTun();
QJsonObject createMixed(int mixedPort);
QJsonObject createExperimental(const QString &controller, const QString &secret);
