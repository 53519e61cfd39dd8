#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Stands in for `store`. Tests set what it answers (plans, payment methods, eligibility,
// quote, order number, checkout reply, order statuses) and read `calls`: one map
// {"name", "args"} per call, in call order.
//
// The order calls (preCreateOrder, createOrder, createResetTrafficOrder, createBalanceOrder,
// checkoutOrder) answer before they return, as the real object does from its nested event
// loop: isLoading falls, then the outcome signals, then the return value. `callStarted` is
// emitted after a call is recorded and before it answers, so a test can look at the page,
// or change the store, while the page is inside the call.
//
// failNext(name, error): the next call of that name reports operationFailed(error) and
// returns false (fetchOrderStatus: returns true and reports orderStatusFailed from the event
// loop). dropNext(name): the next call of that name returns false and emits nothing, as when
// the sign-in changed during the wait. Calls the real object refuses at once (a second order
// while one runs, a second quote) are recorded too.
class FakeStore : public QObject
{
    Q_OBJECT
    // Whether the store's session is signed in; a change acts as a session change.
    Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY callsChanged)
    Q_PROPERTY(QString currencySymbol MEMBER m_currencySymbol NOTIFY siteConfigChanged)
    Q_PROPERTY(bool hasStoreData MEMBER m_hasStoreData NOTIFY storeDataChanged)
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY isLoadingChanged)

    // Plans as the store's plan list, in catalogue order (maps with "id", "name",
    // "unit_price", "unit_time", "sell", "show", "quantities", "price_options", ...).
    Q_PROPERTY(QVariantList plans READ plans WRITE setPlans NOTIFY subscriptionsChanged)
    Q_PROPERTY(QStringList subscriptionNames READ subscriptionNames NOTIFY subscriptionsChanged)
    // Ids that canPurchasePlan refuses although the plan is on sale (a renewal-only account).
    Q_PROPERTY(QVariantList restrictedPlanIds MEMBER m_restrictedPlanIds NOTIFY purchaseEligibilityChanged)
    Q_PROPERTY(bool hasPurchaseEligibility READ hasPurchaseEligibility WRITE setHasPurchaseEligibility
                   NOTIFY purchaseEligibilityChanged)
    Q_PROPERTY(bool hasActivePaidSubscription READ hasActivePaidSubscription WRITE setHasActivePaidSubscription
                   NOTIFY purchaseEligibilityChanged)
    Q_PROPERTY(int purchaseEligibilityRevision READ purchaseEligibilityRevision NOTIFY purchaseEligibilityChanged)

    // Payment methods as the backend lists them (maps with "id", "name", "platform", "icon",
    // "icon_url", "fee_percent", "fee_amount"); a method whose platform is "balance" is the
    // balance method and is not listed in paymentMethodNames.
    Q_PROPERTY(QVariantList paymentMethods READ paymentMethods WRITE setPaymentMethods NOTIFY paymentMethodsChanged)
    Q_PROPERTY(QStringList paymentMethodNames READ paymentMethodNames NOTIFY paymentMethodsChanged)
    Q_PROPERTY(bool hasBalancePaymentMethod READ hasBalancePaymentMethod NOTIFY paymentMethodsChanged)

    // The quote that preCreateOrder answers, in currency units: {"price", "amount",
    // "coupon_discount", "coupon"}; quotesByCoupon (coupon -> such a map) overrides it for a coupon.
    Q_PROPERTY(QVariantMap quote MEMBER m_quote NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap quotesByCoupon MEMBER m_quotesByCoupon NOTIFY callsChanged)
    Q_PROPERTY(double calculatedPrice READ calculatedPrice NOTIFY preOrderChanged)
    Q_PROPERTY(double calculatedAmount READ calculatedAmount NOTIFY preOrderChanged)
    Q_PROPERTY(double couponDiscount READ couponDiscount NOTIFY preOrderChanged)
    Q_PROPERTY(bool quoteTookCoupon READ quoteTookCoupon NOTIFY preOrderChanged)

    // The number the order calls give to orderCreated.
    Q_PROPERTY(QString orderNumber MEMBER m_orderNumber NOTIFY callsChanged)
    // checkoutOrder's reply data: "type", "checkout_url", "payurl", "qrcode", "urlscheme".
    // Empty (the default): after a balance order the checkout is paid at once (type
    // "balance"), after any other order it gives a checkout link, "https://pay.example.com/checkout/" followed by the order number.
    Q_PROPERTY(QVariantMap checkoutReply MEMBER m_checkoutReply NOTIFY callsChanged)
    // The statuses fetchOrderStatus reports, one per request, the last one repeating
    // (0 pending while the list is empty). Replies arrive from the event loop after
    // orderStatusDelay milliseconds.
    Q_PROPERTY(QVariantList orderStatuses MEMBER m_orderStatuses NOTIFY callsChanged)
    Q_PROPERTY(int orderStatusDelay MEMBER m_orderStatusDelay NOTIFY callsChanged)
    Q_PROPERTY(bool orderStatusInFlight READ orderStatusInFlight NOTIFY callsChanged)

    // With loadsFinish set, a store load that starts ends from the event loop as a real
    // one does (isLoading falls, subscriptionsChanged, paymentMethodsChanged, hasStoreData,
    // storeDataChanged); otherwise it stays running until the test calls finishLoad().
    Q_PROPERTY(bool loadsFinish MEMBER m_loadsFinish NOTIFY callsChanged)
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)

public:
    explicit FakeStore(QObject *parent = nullptr) : QObject(parent) {}

    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn)
    {
        if (m_signedIn == signedIn)
            return;
        m_signedIn = signedIn;
        m_hasStoreData = false;
        m_loadRunning = false;
        m_statusOrderNo.clear();
        emit callsChanged();
        setLoading(false);
        emit storeDataChanged();
        republish();
    }

    QVariantList plans() const { return m_plans; }
    void setPlans(const QVariantList &plans)
    {
        m_plans = plans;
        emit subscriptionsChanged();
    }
    QStringList subscriptionNames() const
    {
        QStringList names;
        for (const QVariant &plan : m_plans)
            names << plan.toMap().value(QStringLiteral("name")).toString();
        return names;
    }
    bool hasPurchaseEligibility() const { return m_signedIn && m_hasPurchaseEligibility; }
    void setHasPurchaseEligibility(bool eligible)
    {
        m_hasPurchaseEligibility = eligible;
        republishEligibility();
    }
    bool hasActivePaidSubscription() const { return hasPurchaseEligibility() && m_hasActivePaidSubscription; }
    void setHasActivePaidSubscription(bool active)
    {
        m_hasActivePaidSubscription = active;
        republishEligibility();
    }
    int purchaseEligibilityRevision() const { return m_purchaseEligibilityRevision; }

    QVariantList paymentMethods() const { return m_paymentMethods; }
    void setPaymentMethods(const QVariantList &methods)
    {
        m_paymentMethods = methods;
        emit paymentMethodsChanged();
    }
    QStringList paymentMethodNames() const
    {
        QStringList names;
        for (const QVariant &method : listedPaymentMethods())
            names << method.toMap().value(QStringLiteral("name")).toString();
        return names;
    }
    bool hasBalancePaymentMethod() const { return balanceMethodId() > 0; }

    double calculatedPrice() const { return m_calculatedPrice; }
    double calculatedAmount() const { return m_calculatedAmount; }
    double couponDiscount() const { return m_couponDiscount; }
    bool quoteTookCoupon() const { return !m_quotedCoupon.isEmpty() || m_couponDiscount != 0; }
    bool orderStatusInFlight() const { return !m_statusOrderNo.isEmpty(); }
    QVariantList calls() const { return m_calls; }

    // Test helpers.
    // Back to the state of a new store: signed in, nothing loaded, nothing scripted.
    Q_INVOKABLE void reset()
    {
        m_signedIn = true;
        m_currencySymbol = QStringLiteral("$");
        m_hasStoreData = false;
        m_isLoading = false;
        m_plans.clear();
        m_restrictedPlanIds.clear();
        m_hasPurchaseEligibility = false;
        m_hasActivePaidSubscription = false;
        m_paymentMethods.clear();
        m_quote.clear();
        m_quotesByCoupon.clear();
        m_calculatedPrice = m_calculatedAmount = m_couponDiscount = 0;
        m_quotedCoupon.clear();
        m_orderNumber = QStringLiteral("202601010000001");
        m_lastOrderWasBalance = false;
        m_checkoutReply.clear();
        m_orderStatuses.clear();
        m_statusReplies = 0;
        m_orderStatusDelay = 0;
        m_statusOrderNo.clear();
        m_loadsFinish = false;
        m_loadRunning = m_quoteRunning = m_orderRunning = false;
        clearCalls();
        emit siteConfigChanged();
        emit isLoadingChanged();
        emit paymentMethodsChanged();
        emit preOrderChanged();
        emit storeDataChanged();
        republish();
    }
    Q_INVOKABLE void failNext(const QString &name, const QString &error) { m_failures[name].append(error); }
    Q_INVOKABLE void dropNext(const QString &name) { m_drops[name] += 1; }
    Q_INVOKABLE void clearCalls()
    {
        m_calls.clear();
        m_failures.clear();
        m_drops.clear();
        emit callsChanged();
    }
    Q_INVOKABLE int callCount(const QString &name) const
    {
        int count = 0;
        for (const QVariant &call : m_calls)
            count += call.toMap().value(QStringLiteral("name")).toString() == name ? 1 : 0;
        return count;
    }
    Q_INVOKABLE QStringList callNames() const
    {
        QStringList names;
        for (const QVariant &call : m_calls)
            names << call.toMap().value(QStringLiteral("name")).toString();
        return names;
    }
    // The arguments of the last call of that name (of any call when name is empty).
    Q_INVOKABLE QVariantList lastArgs(const QString &name = QString()) const
    {
        for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it) {
            const QVariantMap call = it->toMap();
            if (name.isEmpty() || call.value(QStringLiteral("name")).toString() == name)
                return call.value(QStringLiteral("args")).toList();
        }
        return {};
    }
    // Re-publishes the eligibility as the real store does after a new snapshot or an
    // accepted catalogue: revision raised, purchaseEligibilityChanged, subscriptionsChanged.
    Q_INVOKABLE void republish()
    {
        republishEligibility();
        emit subscriptionsChanged();
    }
    // Ends a running store load: isLoading falls and the data counts as loaded.
    Q_INVOKABLE void finishLoad()
    {
        if (!m_loadRunning)
            return;
        m_loadRunning = false;
        emit subscriptionsChanged();
        emit paymentMethodsChanged();
        m_hasStoreData = true;
        setLoading(false);
        emit storeDataChanged();
    }
    // Delivers a status reply at once, as if one had been in flight for orderNo.
    Q_INVOKABLE void answerOrderStatus(const QString &orderNo, int status)
    {
        m_statusOrderNo.clear();
        emit callsChanged();
        emit orderStatusUpdated(orderNo, status);
    }

public slots:
    QVariantList purchasablePlans() const
    {
        QVariantList plans;
        if (!hasPurchaseEligibility())
            return plans;
        for (int i = 0; i < m_plans.size(); ++i) {
            QVariantMap plan = m_plans.at(i).toMap();
            if (!canPurchasePlan(plan.value(QStringLiteral("id")).toInt()))
                continue;
            plan.insert(QStringLiteral("catalog_index"), i);
            plans << plan;
        }
        return plans;
    }
    QVariantMap getSubscription(int index) const
    {
        return index >= 0 && index < m_plans.size() ? m_plans.at(index).toMap() : QVariantMap();
    }
    bool canPurchasePlan(int id) const
    {
        if (!hasPurchaseEligibility() || id <= 0 || m_restrictedPlanIds.contains(id))
            return false;
        const QVariantMap plan = planById(id);
        return !plan.isEmpty() && plan.value(QStringLiteral("sell"), true).toBool()
            && (m_hasActivePaidSubscription || plan.value(QStringLiteral("show"), true).toBool());
    }
    bool supportsPlanQuantity(int id, int quantity) const
    {
        return canPurchasePlan(id) && planQuantities(planById(id)).contains(quantity);
    }

    bool ensureStoreData() { return load(QStringLiteral("ensureStoreData"), false); }
    bool refreshStoreData() { return load(QStringLiteral("refreshStoreData"), true); }

    QVariantMap getPaymentMethod(int index) const
    {
        const QVariantList methods = listedPaymentMethods();
        return index >= 0 && index < methods.size() ? methods.at(index).toMap() : QVariantMap();
    }

    bool preCreateOrder(int subscribeId, int quantity, int paymentId, const QString &coupon)
    {
        const QString name = QStringLiteral("preCreateOrder");
        record(name, {subscribeId, quantity, paymentId, coupon});
        if (m_quoteRunning)
            return false;
        if (!m_signedIn)
            return fail(QStringLiteral("Not logged in"));
        if (const QString refusal = planRefusal(subscribeId, quantity); !refusal.isEmpty())
            return fail(refusal);
        m_quoteRunning = true;
        setLoading(true);
        emit callStarted(name, lastArgs());
        m_quoteRunning = false;
        setLoading(false);
        if (const std::optional<bool> answered = scripted(name))
            return *answered;
        const QVariantMap quote = m_quotesByCoupon.contains(coupon) ? m_quotesByCoupon.value(coupon).toMap() : m_quote;
        m_calculatedPrice = quote.value(QStringLiteral("price")).toDouble();
        m_calculatedAmount = quote.value(QStringLiteral("amount")).toDouble();
        m_couponDiscount = quote.value(QStringLiteral("coupon_discount")).toDouble();
        m_quotedCoupon = quote.value(QStringLiteral("coupon")).toString();
        emit preOrderChanged();
        return true;
    }

    bool createOrder(int subscribeId, int quantity, int paymentId, const QString &coupon)
    {
        return planOrder(QStringLiteral("createOrder"), {subscribeId, quantity, paymentId, coupon}, subscribeId, quantity);
    }

    bool createResetTrafficOrder(qlonglong userSubscribeId, int paymentId)
    {
        const QString name = QStringLiteral("createResetTrafficOrder");
        record(name, {userSubscribeId, paymentId});
        if (m_orderRunning)
            return false;
        if (!m_signedIn)
            return fail(QStringLiteral("Not logged in"));
        if (userSubscribeId <= 0 || paymentId <= 0)
            return fail(QStringLiteral("Failed to create order"));
        return placeOrder(name, false, [] {});
    }

    bool createBalanceOrder(int subscribeId, int quantity)
    {
        record(QStringLiteral("createBalanceOrder"), {subscribeId, quantity});
        if (m_orderRunning)
            return false;
        if (!m_signedIn)
            return fail(QStringLiteral("Not logged in"));
        if (!hasBalancePaymentMethod())
            return fail(QStringLiteral("Balance payment method is unavailable"));
        return planOrder(QString(), {}, subscribeId, quantity);
    }

    bool checkoutOrder(const QString &orderNo, const QString &device = QString())
    {
        const QString name = QStringLiteral("checkoutOrder");
        record(name, {orderNo, device});
        if (!m_signedIn)
            return fail(QStringLiteral("Not logged in"));
        setLoading(true);
        emit callStarted(name, lastArgs());
        setLoading(false);
        if (const std::optional<bool> answered = scripted(name))
            return *answered;
        QVariantMap reply = m_checkoutReply;
        if (reply.isEmpty()) {
            if (m_lastOrderWasBalance)
                reply.insert(QStringLiteral("type"), QStringLiteral("balance"));
            else
                reply.insert(QStringLiteral("checkout_url"), QStringLiteral("https://pay.example.com/checkout/") + orderNo);
        }
        const auto text = [&reply](const char *key) { return reply.value(QLatin1String(key)).toString(); };
        const QString payUrl = text("payurl").isEmpty() ? text("pay_url") : text("payurl");
        if (!text("checkout_url").isEmpty() || !payUrl.isEmpty() || !text("qrcode").isEmpty()
            || !text("urlscheme").isEmpty())
            emit checkoutReady(text("checkout_url"), text("type"), payUrl, text("qrcode"), text("urlscheme"));
        else if (text("type") == QLatin1String("balance"))
            emit balanceCheckoutCompleted(orderNo);
        else
            emit operationFailed(QStringLiteral("No checkout URL in response"));
        return true;
    }

    bool fetchOrderStatus(const QString &orderNo)
    {
        const QString name = QStringLiteral("fetchOrderStatus");
        record(name, {orderNo});
        if (!m_signedIn) {
            emit orderStatusFailed(orderNo, QStringLiteral("Not logged in"));
            return false;
        }
        if (orderNo.isEmpty()) {
            emit orderStatusFailed(orderNo, QStringLiteral("Missing order number"));
            return false;
        }
        if (orderStatusInFlight())
            return true;
        m_statusOrderNo = orderNo;
        QString error;
        const bool failing = !m_failures.value(name).isEmpty();
        if (failing)
            error = m_failures[name].takeFirst();
        const int status = m_orderStatuses.isEmpty() ? 0 : m_orderStatuses.value(m_statusReplies).toInt();
        if (m_statusReplies < m_orderStatuses.size() - 1)
            ++m_statusReplies;
        QTimer::singleShot(m_orderStatusDelay, this, [this, orderNo, failing, error, status] {
            if (m_statusOrderNo != orderNo)
                return; // cancelled, or another order is being asked about
            m_statusOrderNo.clear();
            emit callsChanged();
            if (failing)
                emit orderStatusFailed(orderNo, error);
            else
                emit orderStatusUpdated(orderNo, status);
        });
        emit callsChanged();
        return true;
    }

    void cancelOrderStatusPolling()
    {
        record(QStringLiteral("cancelOrderStatusPolling"), {});
        m_statusOrderNo.clear();
        emit callsChanged();
    }

signals:
    void siteConfigChanged();
    void storeDataChanged();
    void isLoadingChanged();
    void subscriptionsChanged();
    void purchaseEligibilityChanged();
    void paymentMethodsChanged();
    void preOrderChanged();
    void orderCreated(const QString &orderNo);
    void checkoutReady(const QString &checkoutUrl, const QString &checkoutType, const QString &payUrl,
                       const QString &qrCode, const QString &urlScheme);
    void balanceCheckoutCompleted(const QString &orderNo);
    void orderStatusUpdated(const QString &orderNo, int status);
    void orderStatusFailed(const QString &orderNo, const QString &error);
    void operationFailed(const QString &error);
    // Test seam: a call was recorded and is about to answer.
    void callStarted(const QString &name, const QVariantList &args);
    void callsChanged();

private:
    void record(const QString &name, const QVariantList &args)
    {
        m_calls.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}});
        emit callsChanged();
    }
    void setLoading(bool loading)
    {
        if (m_isLoading == loading)
            return;
        m_isLoading = loading;
        emit isLoadingChanged();
    }
    bool fail(const QString &error)
    {
        emit operationFailed(error);
        return false;
    }
    // A queued failure or drop for this call: its return value; nothing queued: nullopt.
    std::optional<bool> scripted(const QString &name)
    {
        if (m_drops.value(name) > 0) {
            m_drops[name] -= 1;
            return false;
        }
        if (!m_failures.value(name).isEmpty())
            return fail(m_failures[name].takeFirst());
        return std::nullopt;
    }
    void republishEligibility()
    {
        ++m_purchaseEligibilityRevision;
        emit purchaseEligibilityChanged();
    }

    bool load(const QString &name, bool force)
    {
        record(name, {});
        if (!m_signedIn)
            return fail(QStringLiteral("Not logged in"));
        if (m_loadRunning)
            return true;
        if (!m_failures.value(name).isEmpty())
            return fail(m_failures[name].takeFirst());
        if (m_hasStoreData && !force) {
            emit storeDataChanged();
            return true;
        }
        m_loadRunning = true;
        setLoading(true);
        if (m_loadsFinish)
            QTimer::singleShot(0, this, &FakeStore::finishLoad);
        return true;
    }

    QVariantMap planById(int id) const
    {
        for (const QVariant &plan : m_plans) {
            if (plan.toMap().value(QStringLiteral("id")).toInt() == id)
                return plan.toMap();
        }
        return {};
    }
    static QList<int> planQuantities(const QVariantMap &plan)
    {
        QList<int> quantities;
        const QVariant listed = plan.value(QStringLiteral("quantities"));
        if (!listed.isValid())
            return {1};
        for (const QVariant &quantity : listed.toList())
            quantities << quantity.toInt();
        return quantities;
    }
    // The store's own checks before a quote or an order.
    QString planRefusal(int id, int quantity) const
    {
        if (!hasPurchaseEligibility())
            return QStringLiteral("store_plan_verification_required");
        if (!planQuantities(planById(id)).contains(quantity))
            return QStringLiteral("store_plan_unavailable");
        if (!canPurchasePlan(id))
            return QStringLiteral("store_plan_restricted");
        return {};
    }

    // createOrder, and createBalanceOrder when name is empty (already recorded).
    bool planOrder(const QString &name, const QVariantList &args, int subscribeId, int quantity)
    {
        const bool balance = name.isEmpty();
        if (!balance)
            record(name, args);
        if (m_orderRunning)
            return false;
        if (!m_signedIn)
            return fail(QStringLiteral("Not logged in"));
        if (const QString refusal = planRefusal(subscribeId, quantity); !refusal.isEmpty())
            return fail(refusal);
        return placeOrder(balance ? QStringLiteral("createBalanceOrder") : name, balance, [this] {
            // A plan order makes the catalogue and the payment methods stale.
            m_hasStoreData = false;
            emit storeDataChanged();
        });
    }

    template<typename Created>
    bool placeOrder(const QString &name, bool balance, Created beforeSignal)
    {
        m_orderRunning = true;
        setLoading(true);
        emit callStarted(name, lastArgs(name));
        setLoading(false);
        const std::optional<bool> answered = scripted(name);
        if (answered) {
            m_orderRunning = false;
            return *answered;
        }
        beforeSignal();
        const QString orderNo = m_orderNumber;
        m_lastOrderWasBalance = balance;
        // The real guard covers the whole call, the checkout inside orderCreated included.
        emit orderCreated(orderNo);
        m_orderRunning = false;
        return true;
    }

    int balanceMethodId() const
    {
        for (const QVariant &method : m_paymentMethods) {
            const QVariantMap map = method.toMap();
            if (map.value(QStringLiteral("platform")).toString().compare(QLatin1String("balance"), Qt::CaseInsensitive) == 0)
                return map.value(QStringLiteral("id")).toInt();
        }
        return 0;
    }
    QVariantList listedPaymentMethods() const
    {
        QVariantList methods;
        for (const QVariant &method : m_paymentMethods) {
            if (method.toMap().value(QStringLiteral("platform")).toString().compare(QLatin1String("balance"),
                                                                                    Qt::CaseInsensitive) != 0)
                methods << method;
        }
        return methods;
    }

    bool m_signedIn = true;
    QString m_currencySymbol = QStringLiteral("$");
    bool m_hasStoreData = false;
    bool m_isLoading = false;
    QVariantList m_plans;
    QVariantList m_restrictedPlanIds;
    bool m_hasPurchaseEligibility = false;
    bool m_hasActivePaidSubscription = false;
    int m_purchaseEligibilityRevision = 0;
    QVariantList m_paymentMethods;
    QVariantMap m_quote;
    QVariantMap m_quotesByCoupon;
    double m_calculatedPrice = 0;
    double m_calculatedAmount = 0;
    double m_couponDiscount = 0;
    QString m_quotedCoupon;
    QString m_orderNumber = QStringLiteral("202601010000001");
    bool m_lastOrderWasBalance = false;
    QVariantMap m_checkoutReply;
    QVariantList m_orderStatuses;
    int m_statusReplies = 0;
    int m_orderStatusDelay = 0;
    QString m_statusOrderNo;
    bool m_loadsFinish = false;
    bool m_loadRunning = false;
    bool m_quoteRunning = false;
    bool m_orderRunning = false;
    QHash<QString, QStringList> m_failures;
    QHash<QString, int> m_drops;
    QVariantList m_calls;
};
