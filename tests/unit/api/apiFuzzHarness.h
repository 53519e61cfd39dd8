#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Runs every reader, shape check and predicate of the API records on one input and
// checks what must hold whatever the input: lists as long as their arrays, readers
// that give the same record twice, checks that agree with what the readers read.
// Returns an empty text, or the first broken rule.
namespace ApiFuzzHarness {

QString exerciseBytes(const QByteArray &bytes);
QString exerciseObject(const QJsonObject &object);

} // namespace ApiFuzzHarness
