#pragma once

#include "api/subscribeItem.h"
#include "api/userSubscribeItem.h"

#include <QList>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

// The store's plan list and who may buy what. Everything here is a pure function of the plan
// records, the account's subscriptions and "now" (milliseconds since the epoch), so the store
// keeps the clock, the snapshot and the session checks and these functions keep the rules.
//
// The eligibility answers assume the subscriptions are a current snapshot of the signed-in
// account; while the store holds none it answers false and lists nothing without asking here.
namespace StorePlans {

// The largest amount of hundredths of the currency unit the store accepts (2^52 - 1): every
// whole number up to it is exact in a double.
inline constexpr qint64 maxMoneyCents = (qint64(1) << 52) - 1;
// The longest single wait of the eligibility timer (the largest interval a QTimer takes).
inline constexpr int maxTimerIntervalMs = 2147483647;

// A backend time as milliseconds since the epoch: 1 to 99,999,999,999 are seconds, any other
// value is already milliseconds.
qint64 epochMilliseconds(qint64 value);

// 1 and every discount step's quantity above 0, each once, ascending.
QList<int> offeredQuantities(const API::SubscribeItem &plan);

// What `quantity` units of a plan cost, in hundredths of the currency unit.
struct PriceOption
{
    int quantity = 0;
    qint64 originalCents = 0; // unit price × quantity
    qint64 totalCents = 0;    // after the best discount step that applies, truncated

    friend bool operator==(const PriceOption &, const PriceOption &) = default;
};

// The price of one quantity, or nothing when the plan cannot be priced for it: a quantity below
// 1, a unit price that is not a whole number of hundredths from 0 to maxMoneyCents, a total
// beyond maxMoneyCents, or any discount step out of range (quantity below 1, a percentage not
// finite or outside 0 to 100), which makes every quantity of the plan unpriceable.
std::optional<PriceOption> priceOption(const API::SubscribeItem &plan, int quantity);
// The price of every offered quantity that has one, ascending.
std::vector<PriceOption> priceOptions(const API::SubscribeItem &plan);

// The map one plan reaches the QML as: "id", "name", "description", "unit_price" (currency
// units), "unit_time", "show", "sell", "quantities", "price_options" ("quantity",
// "original_price", "total_price" in currency units), "discount" (every step as sent),
// "replacement" (currency units), "traffic", "speed_limit", "device_limit", "reset_cycle",
// "renewal_reset".
QVariantMap planToVariantMap(const API::SubscribeItem &plan);
// planToVariantMap of every plan, in order.
QVariantList planMaps(const std::vector<API::SubscribeItem> &plans);
// Every plan's name, in order, duplicates kept.
QStringList planNames(const std::vector<API::SubscribeItem> &plans);

// The store's plan list: the catalogue with duplicate ids resolved (the newer copy wins, a
// not-for-sale copy that is not older wins over one for sale, ids below 1 dropped), refreshed
// or completed by the plans embedded in the active paid subscriptions. `snapshotNewer` says
// the subscriptions arrived after the catalogue: they then win ties of the update time.
std::vector<API::SubscribeItem> mergeStorePlans(const std::vector<API::SubscribeItem> &catalog,
                                                const std::vector<API::UserSubscribeItem> &subscriptions,
                                                qint64 nowMs, bool snapshotNewer);

// The plan ids of the subscriptions that are active and paid at nowMs.
QSet<int> activePaidPlanIds(const std::vector<API::UserSubscribeItem> &subscriptions, qint64 nowMs);
// At least one subscription is active and paid at nowMs.
bool hasActivePaidSubscription(const std::vector<API::UserSubscribeItem> &subscriptions, qint64 nowMs);

// Whether the plan `id` (its first record in `plans`) may be bought: it is for sale and, for a
// holder of an active paid plan, one of the plans held (shown or not); for everyone else a
// shown plan.
bool canPurchasePlan(const std::vector<API::SubscribeItem> &plans, const std::vector<API::UserSubscribeItem> &subscriptions,
                     int id, qint64 nowMs);
// canPurchasePlan, and the plan has a price for `quantity`.
bool supportsPlanQuantity(const std::vector<API::SubscribeItem> &plans,
                          const std::vector<API::UserSubscribeItem> &subscriptions, int id, int quantity, qint64 nowMs);
// The plan map of every plan that passes canPurchasePlan, in order, each with "catalog_index":
// its position in `plans`.
QVariantList purchasablePlans(const std::vector<API::SubscribeItem> &plans,
                              const std::vector<API::UserSubscribeItem> &subscriptions, qint64 nowMs);

// How long until eligibility next changes by itself: the earliest expiry still ahead among the
// active paid subscriptions, capped at maxTimerIntervalMs (the timer then simply re-arms).
// Nothing when no active paid subscription has an expiry ahead.
std::optional<int> eligibilityTimerInterval(const std::vector<API::UserSubscribeItem> &subscriptions, qint64 nowMs);

} // namespace StorePlans
