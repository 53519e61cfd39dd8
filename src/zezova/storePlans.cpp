#include "zezova/storePlans.h"

#include "zezova/subscriptionRules.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace StorePlans {

namespace {

using API::SubscribeItem;
using API::UserSubscribeItem;
using API::UserSubscribePlan;

bool isValidDiscountStep(const API::SubscribeDiscount &step)
{
    return step.quantity >= 1 && std::isfinite(step.discount) && step.discount >= 0.0 && step.discount <= 100.0;
}

// The unit price as whole hundredths, when it is one from 0 to maxMoneyCents.
std::optional<qint64> unitPriceCents(double unitPrice)
{
    if (!std::isfinite(unitPrice) || unitPrice < 0.0 || unitPrice > double(maxMoneyCents))
        return std::nullopt;
    if (std::trunc(unitPrice) != unitPrice)
        return std::nullopt;
    return qint64(unitPrice);
}

// `candidate` is strictly older than `reference`, both read as backend times.
bool isOlder(qint64 candidate, qint64 reference)
{
    return epochMilliseconds(candidate) < epochMilliseconds(reference);
}

bool hasUsableUpdateTime(const UserSubscribePlan &plan)
{
    return plan.updated_at && *plan.updated_at > 0;
}

bool isMarkedNotForSale(const UserSubscribePlan &plan)
{
    return plan.sell.has_value() && !*plan.sell;
}

// A subscribed copy marked not for sale overrides `updatedAt` unless it is known to be older.
bool subscribedCopyOverrides(const UserSubscribePlan &copy, qint64 updatedAt)
{
    return isMarkedNotForSale(copy)
           && (!copy.updated_at || updatedAt < 1 || *copy.updated_at < 1 || !isOlder(*copy.updated_at, updatedAt));
}

// Between several catalogue copies of one plan, a not-for-sale copy wins unless it is known to
// be older than the listed plan.
void applyCatalogNotForSale(SubscribeItem &plan, const std::vector<const SubscribeItem *> &copies)
{
    if (copies.size() < 2)
        return;
    for (const SubscribeItem *copy : copies) {
        if (!copy->sell && (plan.updated_at < 1 || copy->updated_at < 1 || !isOlder(copy->updated_at, plan.updated_at)))
            plan.sell = false;
    }
}

// The listed plan refreshed with the commercial fields of a subscribed plan; the catalogue's
// own fields (nodes, inventory, sort ...) stay as they were.
void applySubscribedPlan(SubscribeItem &target, int id, const UserSubscribePlan &plan, qint64 updatedAt,
                         bool notForSale)
{
    target.id = id;
    target.name = plan.name;
    target.language = plan.language;
    target.description = plan.description;
    target.unit_price = plan.unit_price;
    target.unit_time = plan.unit_time;
    target.discount = plan.discount;
    target.show = plan.show;
    target.sell = *plan.sell && !notForSale;
    target.updated_at = updatedAt;
    if (plan.replacement >= 0 && plan.replacement <= std::numeric_limits<int>::max())
        target.replacement = int(plan.replacement);
    target.traffic = plan.traffic;
    target.device_limit = plan.device_limit;
    target.reset_cycle = plan.reset_cycle;
    target.renewal_reset = plan.renewal_reset;
}

// Whether the subscribed plan replaces the listed one: the newer wins, ties and unknown times go
// to whichever arrived later.
bool subscribedPlanWins(const SubscribeItem &listed, const UserSubscribePlan &plan, bool snapshotNewer)
{
    if (plan.updated_at && *plan.updated_at > 0 && listed.updated_at > 0) {
        if (isOlder(listed.updated_at, *plan.updated_at))
            return true;
        if (isOlder(*plan.updated_at, listed.updated_at))
            return false;
    }
    return snapshotNewer;
}

const SubscribeItem *firstPlanWithId(const std::vector<SubscribeItem> &plans, int id)
{
    const auto it = std::find_if(plans.begin(), plans.end(), [id](const SubscribeItem &plan) { return plan.id == id; });
    return it == plans.end() ? nullptr : &*it;
}

bool mayPurchase(const SubscribeItem *plan, const QSet<int> &heldPlanIds)
{
    if (!plan || plan->id < 1 || !plan->sell)
        return false;
    // A holder of a paid plan may only renew what they hold, shown or not.
    return heldPlanIds.isEmpty() ? plan->show : heldPlanIds.contains(plan->id);
}

} // namespace

qint64 epochMilliseconds(qint64 value)
{
    return subscriptionTimeMs(value);
}

QList<int> offeredQuantities(const API::SubscribeItem &plan)
{
    QList<int> quantities{1};
    for (const auto &step : plan.discount) {
        if (step.quantity > 0 && !quantities.contains(step.quantity))
            quantities.append(step.quantity);
    }
    std::sort(quantities.begin(), quantities.end());
    return quantities;
}

std::optional<PriceOption> priceOption(const API::SubscribeItem &plan, int quantity)
{
    if (quantity < 1)
        return std::nullopt;
    const auto cents = unitPriceCents(plan.unit_price);
    if (!cents || *cents > maxMoneyCents / quantity)
        return std::nullopt;

    // The best step that applies wins, whatever the order; one bad step spoils them all.
    double percent = 100.0;
    for (const auto &step : plan.discount) {
        if (!isValidDiscountStep(step))
            return std::nullopt;
        if (step.quantity <= quantity)
            percent = std::min(percent, step.discount);
    }

    // Fractions of a hundredth are cut off. A whole percentage is applied in integers: in binary
    // 200 × 0.29 is 57.999…, which would lose the hundredth that 200 × 29 / 100 = 58 keeps.
    const qint64 base = *cents * quantity;
    const qint64 total = std::trunc(percent) == percent
                             ? base * qint64(percent) / 100 // at most (2^52 - 1) × 100: no overflow
                             : qint64(double(base) * (percent / 100.0));
    return PriceOption{quantity, base, total};
}

std::vector<PriceOption> priceOptions(const API::SubscribeItem &plan)
{
    std::vector<PriceOption> options;
    for (const int quantity : offeredQuantities(plan)) {
        if (const auto option = priceOption(plan, quantity))
            options.push_back(*option);
    }
    return options;
}

QVariantMap planToVariantMap(const API::SubscribeItem &plan)
{
    QVariantList quantities;
    QVariantList options;
    for (const PriceOption &option : priceOptions(plan)) {
        quantities.append(option.quantity);
        options.append(QVariantMap{
            {QStringLiteral("quantity"), option.quantity},
            {QStringLiteral("original_price"), double(option.originalCents) / 100.0},
            {QStringLiteral("total_price"), double(option.totalCents) / 100.0},
        });
    }
    QVariantList discounts;
    for (const auto &step : plan.discount) {
        discounts.append(QVariantMap{
            {QStringLiteral("quantity"), step.quantity},
            {QStringLiteral("discount"), step.discount},
        });
    }
    return {
        {QStringLiteral("id"), plan.id},
        {QStringLiteral("name"), plan.name},
        {QStringLiteral("description"), plan.description},
        {QStringLiteral("unit_price"), plan.unit_price / 100.0},
        {QStringLiteral("unit_time"), plan.unit_time},
        {QStringLiteral("show"), plan.show},
        {QStringLiteral("sell"), plan.sell},
        {QStringLiteral("quantities"), quantities},
        {QStringLiteral("price_options"), options},
        {QStringLiteral("discount"), discounts},
        {QStringLiteral("replacement"), double(plan.replacement) / 100.0},
        {QStringLiteral("traffic"), QVariant::fromValue<qint64>(plan.traffic)},
        {QStringLiteral("speed_limit"), plan.speed_limit},
        {QStringLiteral("device_limit"), plan.device_limit},
        {QStringLiteral("reset_cycle"), plan.reset_cycle},
        {QStringLiteral("renewal_reset"), plan.renewal_reset},
    };
}

QVariantList planMaps(const std::vector<API::SubscribeItem> &plans)
{
    QVariantList maps;
    maps.reserve(qsizetype(plans.size()));
    for (const auto &plan : plans)
        maps.append(planToVariantMap(plan));
    return maps;
}

QStringList planNames(const std::vector<API::SubscribeItem> &plans)
{
    QStringList names;
    names.reserve(qsizetype(plans.size()));
    for (const auto &plan : plans)
        names.append(plan.name);
    return names;
}

std::vector<API::SubscribeItem> mergeStorePlans(const std::vector<API::SubscribeItem> &catalog,
                                                const std::vector<API::UserSubscribeItem> &subscriptions,
                                                qint64 nowMs, bool snapshotNewer)
{
    std::vector<SubscribeItem> merged;
    QHash<int, std::size_t> positionOf;
    QHash<int, std::vector<const SubscribeItem *>> catalogCopies;

    // Catalogue order; of several copies of one id the newer replaces the first in its place.
    for (const SubscribeItem &plan : catalog) {
        if (plan.id < 1)
            continue;
        catalogCopies[plan.id].push_back(&plan);
        const auto known = positionOf.constFind(plan.id);
        if (known == positionOf.constEnd()) {
            positionOf.insert(plan.id, merged.size());
            merged.push_back(plan);
            continue;
        }
        SubscribeItem &listed = merged[*known];
        if (listed.updated_at >= 1 && plan.updated_at >= 1 && isOlder(listed.updated_at, plan.updated_at))
            listed = plan;
    }
    for (SubscribeItem &plan : merged)
        applyCatalogNotForSale(plan, catalogCopies.value(plan.id));

    // The plans embedded in the active paid subscriptions, one chosen per id.
    QHash<int, std::vector<const UserSubscribePlan *>> subscribedCopies;
    QHash<int, const UserSubscribePlan *> chosen;
    std::vector<int> subscribedIds;
    for (const UserSubscribeItem &subscription : subscriptions) {
        const UserSubscribePlan &plan = subscription.subscribe;
        if (subscription.id < 1 || !subscription.isActiveVip(nowMs) || subscription.subscribe_id != plan.id)
            continue;
        subscribedCopies[plan.id].push_back(&plan);
        const auto known = chosen.find(plan.id);
        if (known == chosen.end()) {
            chosen.insert(plan.id, &plan);
            subscribedIds.push_back(plan.id);
            continue;
        }
        const UserSubscribePlan *best = *known;
        if (hasUsableUpdateTime(plan) && hasUsableUpdateTime(*best)) {
            if (isOlder(*best->updated_at, *plan.updated_at)) {
                *known = &plan;
                continue;
            }
            if (isOlder(*plan.updated_at, *best->updated_at))
                continue;
        }
        if (!best->valid && plan.valid)
            *known = &plan;
    }

    for (const int id : subscribedIds) {
        const UserSubscribePlan &plan = *chosen.value(id);
        const qint64 updatedAt = plan.updated_at.value_or(0);
        const auto known = positionOf.constFind(id);
        SubscribeItem *listed = known == positionOf.constEnd() ? nullptr : &merged[*known];
        if (listed && !subscribedPlanWins(*listed, plan, snapshotNewer))
            continue;

        const auto &copies = subscribedCopies.value(id);
        const bool notForSale = std::any_of(copies.begin(), copies.end(), [updatedAt](const UserSubscribePlan *copy) {
            return subscribedCopyOverrides(*copy, updatedAt);
        });
        if (plan.valid && plan.sell.has_value()) {
            SubscribeItem refreshed = listed ? *listed : SubscribeItem{};
            applySubscribedPlan(refreshed, id, plan, updatedAt, notForSale);
            if (listed) {
                *listed = std::move(refreshed);
            } else {
                positionOf.insert(id, merged.size());
                merged.push_back(std::move(refreshed));
            }
        } else if (listed && notForSale) {
            listed->sell = false;
        }
    }

    for (SubscribeItem &plan : merged) {
        applyCatalogNotForSale(plan, catalogCopies.value(plan.id));
        const auto copies = subscribedCopies.value(plan.id);
        if (copies.size() < 2)
            continue;
        for (const UserSubscribePlan *copy : copies) {
            if (subscribedCopyOverrides(*copy, plan.updated_at))
                plan.sell = false;
        }
    }
    return merged;
}

QSet<int> activePaidPlanIds(const std::vector<API::UserSubscribeItem> &subscriptions, qint64 nowMs)
{
    QSet<int> ids;
    for (const auto &subscription : subscriptions) {
        if (subscription.isActiveVip(nowMs))
            ids.insert(subscription.subscribe_id);
    }
    return ids;
}

bool hasActivePaidSubscription(const std::vector<API::UserSubscribeItem> &subscriptions, qint64 nowMs)
{
    return std::any_of(subscriptions.begin(), subscriptions.end(),
                       [nowMs](const UserSubscribeItem &subscription) { return subscription.isActiveVip(nowMs); });
}

bool canPurchasePlan(const std::vector<API::SubscribeItem> &plans, const std::vector<API::UserSubscribeItem> &subscriptions,
                     int id, qint64 nowMs)
{
    const SubscribeItem *plan = firstPlanWithId(plans, id);
    return plan && mayPurchase(plan, activePaidPlanIds(subscriptions, nowMs));
}

bool supportsPlanQuantity(const std::vector<API::SubscribeItem> &plans,
                          const std::vector<API::UserSubscribeItem> &subscriptions, int id, int quantity, qint64 nowMs)
{
    if (!canPurchasePlan(plans, subscriptions, id, nowMs))
        return false;
    const SubscribeItem *plan = firstPlanWithId(plans, id);
    // A quantity the plan offers and can put a price on: exactly those of its price options.
    return offeredQuantities(*plan).contains(quantity) && priceOption(*plan, quantity).has_value();
}

QVariantList purchasablePlans(const std::vector<API::SubscribeItem> &plans,
                              const std::vector<API::UserSubscribeItem> &subscriptions, qint64 nowMs)
{
    const QSet<int> heldPlanIds = activePaidPlanIds(subscriptions, nowMs);
    QVariantList list;
    for (std::size_t index = 0; index < plans.size(); ++index) {
        if (!mayPurchase(firstPlanWithId(plans, plans[index].id), heldPlanIds))
            continue;
        QVariantMap map = planToVariantMap(plans[index]);
        map.insert(QStringLiteral("catalog_index"), int(index));
        list.append(map);
    }
    return list;
}

std::optional<int> eligibilityTimerInterval(const std::vector<API::UserSubscribeItem> &subscriptions, qint64 nowMs)
{
    std::optional<qint64> earliest;
    for (const auto &subscription : subscriptions) {
        if (!subscription.isActiveVip(nowMs))
            continue;
        const qint64 expiry = epochMilliseconds(subscription.expire_time);
        if (expiry > 0 && (!earliest || expiry < *earliest))
            earliest = expiry;
    }
    if (!earliest || nowMs >= *earliest)
        return std::nullopt;
    return int(std::min<qint64>(*earliest - nowMs, maxTimerIntervalMs));
}

} // namespace StorePlans
