#pragma once

#include "api/paymentMethod.h"

#include <QString>
#include <QVariantMap>

#include <vector>

// How the store reads and shows payment methods: the balance method set apart, names localised
// from a translation object, and icons taken only from the program's own pictures.
namespace StorePaymentMethods {

// The methods to list (in reply order) and the id of the balance method (platform "balance" in
// any letter case; a later one replaces an earlier one; 0 when none).
struct Partition
{
    std::vector<API::PaymentMethod> listed;
    int balanceMethodId = 0;
};
Partition partition(const std::vector<API::PaymentMethod> &methods);

// The name to show: a name holding a non-empty JSON object of texts by language gives the text
// of "zh-CN" for a language code starting with "zh", else of "en-US"; failing that "en-US", then
// the first key's text (a value that is not a string gives ""). Any other name shows unchanged.
QString displayName(const QString &name, const QString &languageCode);

// "qrc:/payment/<file>" when the file name of the icon URL's path is one of the built-in payment
// pictures; otherwise "". The backend's icon address itself is never loaded.
QString iconUrl(const QString &icon);

// One method as the QML reads it: "id", "name" (raw), "platform", "icon", "icon_url",
// "fee_percent", "fee_amount".
QVariantMap toVariantMap(const API::PaymentMethod &method);

} // namespace StorePaymentMethods
