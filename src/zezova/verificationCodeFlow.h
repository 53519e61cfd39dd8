#pragma once

#include "zezova/authRequests.h"

#include <QObject>
#include <QString>

// The steps of an account change confirmed by a code (registration, password reset): the code is
// sent by e-mail or SMS and checked; the owner then submits the change with the confirmed code
// and moves the flow through its last two steps. The owner's loading flag follows the requests:
// `loadingChanged` asks the owner to set and announce it.
class VerificationCodeFlow : public QObject
{
    Q_OBJECT

public:
    enum class Step { Idle, SendingCode, CodeSent, VerifyingCode, CodeVerified, Submitting, Completed };

    explicit VerificationCodeFlow(AuthRequests::CodePurpose purpose, QObject *parent = nullptr);

    Step step() const { return m_step; }
    // The code that the last successful check confirmed.
    QString confirmedCode() const { return m_confirmedCode; }

    // Each blocks for its request and ends with one of the outcome signals.
    void sendCode(bool byTelephone, const QString &contact);
    void verifyCode(bool byTelephone, const QString &contact, const QString &code);

    // Back to the start, announced.
    void reset();
    // Back to the start, unannounced: the owner announces it together with other changes.
    void clear();
    // The step, announced.
    void enterStep(Step step);
    // The step, unannounced.
    void assignStep(Step step) { m_step = step; }
    // The owner's loading flag and the step; both are set before either is announced.
    void setLoadingStep(bool loading, Step step);

signals:
    void stepChanged();
    void loadingChanged(bool loading);
    void codeSent();
    void codeFailed(QString error);
    void codeVerified();
    void codeVerificationFailed(QString error);

private:
    AuthRequests::CodePurpose m_purpose;
    Step m_step = Step::Idle;
    QString m_confirmedCode;
};
