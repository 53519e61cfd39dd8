#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "fakeAuth.h"

// `auth` with the sign-in, registration and password-reset slots of the account object.
// Every request records its call, raises isLoading and, like the real object, reports its
// outcome (isLoading false, then the flow state, then the outcome signal) before it returns.
// With holdReplies set, a request stays in flight until the test calls finishPending(),
// so a test can look at the busy views in between.
class FakeAuthFlows : public FakeAuth
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int registrationState MEMBER m_registrationState NOTIFY registrationStateChanged)
    Q_PROPERTY(int passwordResetState MEMBER m_passwordResetState NOTIFY passwordResetStateChanged)
    Q_PROPERTY(bool phoneRegistrationEnabled READ phoneRegistrationEnabled NOTIFY registrationMethodsChanged)
    Q_PROPERTY(bool registrationMethodsLoaded READ registrationMethodsLoaded NOTIFY registrationMethodsChanged)
    Q_PROPERTY(bool holdReplies MEMBER m_holdReplies NOTIFY callsChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY callsChanged)
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)

public:
    enum State { Idle, SendingCode, CodeSent, VerifyingCode, CodeVerified, Finishing, Completed };

    using FakeAuth::FakeAuth;

    bool phoneRegistrationEnabled() const { return m_phoneRegistrationEnabled; }
    bool registrationMethodsLoaded() const { return m_registrationMethodsLoaded; }
    bool pending() const { return bool(m_pending); }
    QVariantList calls() const { return m_calls; }

    // The next request fails with this text (an empty text stands for a reply without a
    // message); requests without a queued failure succeed.
    Q_INVOKABLE void failNext(const QString &error) { m_failures.append(error); }
    Q_INVOKABLE void clearCalls()
    {
        m_calls.clear();
        m_failures.clear();
        emit callsChanged();
    }
    Q_INVOKABLE QString lastCall() const
    {
        return m_calls.isEmpty() ? QString() : m_calls.last().toMap().value(QStringLiteral("name")).toString();
    }
    Q_INVOKABLE QVariantList lastArgs() const
    {
        return m_calls.isEmpty() ? QVariantList() : m_calls.last().toMap().value(QStringLiteral("args")).toList();
    }
    Q_INVOKABLE int callCount(const QString &name) const
    {
        int count = 0;
        for (const QVariant &call : m_calls)
            count += call.toMap().value(QStringLiteral("name")).toString() == name ? 1 : 0;
        return count;
    }
    Q_INVOKABLE void setPhoneRegistrationEnabled(bool enabled)
    {
        m_phoneRegistrationEnabled = enabled;
        m_registrationMethodsLoaded = true;
        emit registrationMethodsChanged();
    }
    // Ends a held request; success when error is not given.
    Q_INVOKABLE void finishPending(const QVariant &error = QVariant())
    {
        if (!m_pending)
            return;
        auto finish = std::move(m_pending);
        m_pending = {};
        emit callsChanged();
        finish(error.isValid() ? std::optional<QString>(error.toString()) : std::nullopt);
    }
    // Signs in as a sign-in or a registration does, without a request.
    Q_INVOKABLE void signIn() { setProperty("isLoggedIn", true); }

public slots:
    bool login(const QString &email, const QString &password)
    {
        return signInRequest(QStringLiteral("login"), {email, password}, QStringLiteral("Login failed."));
    }
    bool loginWithPhonePassword(const QString &telephone, const QString &password)
    {
        return signInRequest(QStringLiteral("loginWithPhonePassword"), {telephone, password},
                             QStringLiteral("Login failed."));
    }

    void sendVerificationCode(const QString &email) { registrationCode(QStringLiteral("sendVerificationCode"), {email}); }
    void sendPhoneVerificationCode(const QString &telephone)
    {
        registrationCode(QStringLiteral("sendPhoneVerificationCode"), {telephone});
    }
    void verifyCode(const QString &email, const QString &code) { registrationVerify(QStringLiteral("verifyCode"), {email, code}); }
    void verifyPhoneCode(const QString &telephone, const QString &code)
    {
        registrationVerify(QStringLiteral("verifyPhoneCode"), {telephone, code});
    }
    void registerAccount(const QString &email, const QString &password, const QString &inviteCode)
    {
        registration(QStringLiteral("registerAccount"), {email, password, inviteCode});
    }
    void registerPhoneAccount(const QString &telephone, const QString &password, const QString &inviteCode)
    {
        registration(QStringLiteral("registerPhoneAccount"), {telephone, password, inviteCode});
    }
    void resetRegistrationState()
    {
        record(QStringLiteral("resetRegistrationState"), {});
        setRegistrationState(Idle);
    }

    void sendPasswordResetCode(const QString &email) { resetCode(QStringLiteral("sendPasswordResetCode"), {email}); }
    void sendPhonePasswordResetCode(const QString &telephone)
    {
        resetCode(QStringLiteral("sendPhonePasswordResetCode"), {telephone});
    }
    void verifyPasswordResetCode(const QString &email, const QString &code)
    {
        resetVerify(QStringLiteral("verifyPasswordResetCode"), {email, code});
    }
    void verifyPhonePasswordResetCode(const QString &telephone, const QString &code)
    {
        resetVerify(QStringLiteral("verifyPhonePasswordResetCode"), {telephone, code});
    }
    void resetPassword(const QString &email, const QString &password)
    {
        passwordReset(QStringLiteral("resetPassword"), {email, password});
    }
    void resetPhonePassword(const QString &telephone, const QString &password)
    {
        passwordReset(QStringLiteral("resetPhonePassword"), {telephone, password});
    }
    void resetPasswordResetState()
    {
        record(QStringLiteral("resetPasswordResetState"), {});
        setPasswordResetState(Idle);
    }

signals:
    void isLoadingChanged();
    void registrationStateChanged();
    void passwordResetStateChanged();
    void registrationMethodsChanged();
    void loginFailed(const QString &error);
    void verificationCodeSent();
    void verificationCodeFailed(const QString &error);
    void codeVerified();
    void codeVerificationFailed(const QString &error);
    void registrationSucceeded();
    void registrationFailed(const QString &error);
    void passwordResetCodeSent();
    void passwordResetCodeFailed(const QString &error);
    void passwordResetCodeVerified();
    void passwordResetCodeVerificationFailed(const QString &error);
    void passwordResetSucceeded();
    void passwordResetFailed(const QString &error);

private:
    using Outcome = std::function<void(std::optional<QString>)>;

    void record(const QString &name, const QVariantList &args)
    {
        m_calls.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}});
        emit callsChanged();
    }

    void setLoading(bool loading)
    {
        m_isLoading = loading;
        emit isLoadingChanged();
    }
    void setRegistrationState(int state)
    {
        m_registrationState = state;
        emit registrationStateChanged();
    }
    void setPasswordResetState(int state)
    {
        m_passwordResetState = state;
        emit passwordResetStateChanged();
    }

    // Runs one request: the outcome is known at once unless replies are held.
    bool request(const QString &name, const QVariantList &args, const Outcome &outcome)
    {
        record(name, args);
        setLoading(true);
        Outcome finish = [this, outcome](std::optional<QString> error) {
            setLoading(false);
            outcome(error);
        };
        if (m_holdReplies) {
            m_pending = finish;
            emit callsChanged();
            return false;
        }
        const std::optional<QString> error =
            m_failures.isEmpty() ? std::nullopt : std::optional<QString>(m_failures.takeFirst());
        finish(error);
        return !error.has_value();
    }

    bool signInRequest(const QString &name, const QVariantList &args, const QString &fallback)
    {
        return request(name, args, [this, fallback](std::optional<QString> error) {
            if (error) {
                emit loginFailed(error->isEmpty() ? fallback : *error);
                return;
            }
            setProperty("isLoggedIn", true);
            emit loginSucceeded();
        });
    }

    using Done = void (FakeAuthFlows::*)();
    using Failed = void (FakeAuthFlows::*)(const QString &);
    enum class Flow { Registration, PasswordReset };

    void setFlowState(Flow flow, int state)
    {
        if (flow == Flow::Registration)
            setRegistrationState(state);
        else
            setPasswordResetState(state);
    }

    // One step of either flow: the busy state at once, then the next state and its signal,
    // or the state to fall back to and the failure with the slot's fixed text.
    void flowStep(Flow flow, const QString &name, const QVariantList &args, int busy, int next, int back,
                  Done done, Failed failed, const QString &fixedText)
    {
        setFlowState(flow, busy);
        request(name, args, [=, this](std::optional<QString> error) {
            if (error) {
                setFlowState(flow, back);
                emit(this->*failed)(error->isEmpty() ? fixedText : *error);
                return;
            }
            if (flow == Flow::Registration && next == Completed) {
                // The real object signs in first and reports Completed afterwards.
                m_registrationState = Completed;
                setProperty("isLoggedIn", true);
                emit registrationStateChanged();
            } else {
                setFlowState(flow, next);
            }
            emit(this->*done)();
        });
    }

    void registrationCode(const QString &name, const QVariantList &args)
    {
        flowStep(Flow::Registration, name, args, SendingCode, CodeSent, Idle, &FakeAuthFlows::verificationCodeSent,
                 &FakeAuthFlows::verificationCodeFailed, QStringLiteral("Failed to send code"));
    }
    void registrationVerify(const QString &name, const QVariantList &args)
    {
        flowStep(Flow::Registration, name, args, VerifyingCode, CodeVerified, CodeSent, &FakeAuthFlows::codeVerified,
                 &FakeAuthFlows::codeVerificationFailed, QStringLiteral("Invalid code"));
    }
    void registration(const QString &name, const QVariantList &args)
    {
        flowStep(Flow::Registration, name, args, Finishing, Completed, CodeVerified,
                 &FakeAuthFlows::registrationSucceeded, &FakeAuthFlows::registrationFailed,
                 QStringLiteral("Registration failed"));
    }
    void resetCode(const QString &name, const QVariantList &args)
    {
        flowStep(Flow::PasswordReset, name, args, SendingCode, CodeSent, Idle, &FakeAuthFlows::passwordResetCodeSent,
                 &FakeAuthFlows::passwordResetCodeFailed, QStringLiteral("Failed to send code"));
    }
    void resetVerify(const QString &name, const QVariantList &args)
    {
        flowStep(Flow::PasswordReset, name, args, VerifyingCode, CodeVerified, CodeSent,
                 &FakeAuthFlows::passwordResetCodeVerified, &FakeAuthFlows::passwordResetCodeVerificationFailed,
                 QStringLiteral("Invalid code"));
    }
    void passwordReset(const QString &name, const QVariantList &args)
    {
        flowStep(Flow::PasswordReset, name, args, Finishing, Completed, CodeVerified,
                 &FakeAuthFlows::passwordResetSucceeded, &FakeAuthFlows::passwordResetFailed,
                 QStringLiteral("Failed to reset password"));
    }

    bool m_isLoading = false;
    int m_registrationState = Idle;
    int m_passwordResetState = Idle;
    bool m_phoneRegistrationEnabled = false;
    bool m_registrationMethodsLoaded = false;
    bool m_holdReplies = false;
    Outcome m_pending;
    QList<QString> m_failures;
    QVariantList m_calls;
};
