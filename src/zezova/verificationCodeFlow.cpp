#include "zezova/verificationCodeFlow.h"

#include "api/checkVerificationCodeResponse.h"
#include "api/sendCodeResponse.h"
#include "network/apiClient.h"
#include "network/networkError.h"
#include "network/networkRequest.h"
#include "network/networkResult.h"
#include "network/reportedText.h"
#include "zezova/authReply.h"

#include <QJsonDocument>

using AuthReply::failureText;
using AuthReply::isSuccessMessage;

VerificationCodeFlow::VerificationCodeFlow(AuthRequests::CodePurpose purpose, QObject *parent)
    : QObject(parent)
    , m_purpose(purpose)
{
}

void VerificationCodeFlow::reset()
{
    clear();
    emit stepChanged();
}

void VerificationCodeFlow::clear()
{
    m_step = Step::Idle;
    m_confirmedCode.clear();
}

void VerificationCodeFlow::enterStep(Step step)
{
    m_step = step;
    emit stepChanged();
}

void VerificationCodeFlow::setLoadingStep(bool loading, Step step)
{
    m_step = step;
    emit loadingChanged(loading);
    emit stepChanged();
}

void VerificationCodeFlow::sendCode(bool byTelephone, const QString &contact)
{
    const NetworkRequest request = AuthRequests::sendCode(byTelephone, contact, m_purpose);
    setLoadingStep(true, Step::SendingCode);

    API::SendCodeResponse sent;
    try {
        sent = API::SendCodeResponse::fromJson(ApiClient::sendBlocking(request).json().object());
    } catch (const NetworkError &error) {
        setLoadingStep(false, Step::Idle);
        emit codeFailed(error.panelMessageOr(QUMO_REPORTED_TEXT("Failed to send code")));
        return;
    }
    emit loadingChanged(false);
    if (isSuccessMessage(sent.msg) && sent.data.status) {
        enterStep(Step::CodeSent);
        emit codeSent();
    } else {
        enterStep(Step::Idle);
        emit codeFailed(failureText(sent.msg, QUMO_REPORTED_TEXT("Failed to send code")));
    }
}

void VerificationCodeFlow::verifyCode(bool byTelephone, const QString &contact, const QString &code)
{
    const NetworkRequest request = AuthRequests::checkCode(byTelephone, contact, code, m_purpose);
    setLoadingStep(true, Step::VerifyingCode);

    API::CheckVerificationCodeResponse checked;
    try {
        checked = API::CheckVerificationCodeResponse::fromJson(ApiClient::sendBlocking(request).json().object());
    } catch (const NetworkError &error) {
        setLoadingStep(false, Step::CodeSent);
        emit codeVerificationFailed(error.panelMessageOr(NetworkError::requestFailedText()));
        return;
    }
    emit loadingChanged(false);
    if (isSuccessMessage(checked.msg) && checked.data.status) {
        m_confirmedCode = code;
        enterStep(Step::CodeVerified);
        emit codeVerified();
    } else {
        enterStep(Step::CodeSent);
        emit codeVerificationFailed(failureText(checked.msg, QUMO_REPORTED_TEXT("Invalid code")));
    }
}
