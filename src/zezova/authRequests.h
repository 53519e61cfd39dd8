#pragma once

#include <QString>

class NetworkRequest;

// The account endpoints' requests, each built here and nowhere else. Telephone numbers are in
// the default area; the calls that name the kind of account carry the identity headers.
namespace AuthRequests {

// What a verification code is sent for: the "type" of the send and check calls.
enum class CodePurpose : int { Registration = 1, SignIn = 2, PasswordReset = 2 };

// The area code of every telephone number, "86".
QString defaultAreaCode();
// How a telephone account is named in the session: "+86 " and the number.
QString telephoneAccountName(const QString &telephone);

// The signed-in user's information.
NetworkRequest userInfo(const QString &token);
// The site configuration, which names the registration methods.
NetworkRequest siteConfig();
// A sign-in with the account's password (the e-mail address or the telephone number).
NetworkRequest passwordSignIn(bool byTelephone, const QString &account, const QString &password);
// A telephone sign-in with an SMS code (empty when none is needed); the password only when given.
NetworkRequest telephoneCodeSignIn(const QString &telephone, const QString &password, const QString &code);
// A verification code by e-mail or SMS.
NetworkRequest sendCode(bool byTelephone, const QString &contact, CodePurpose purpose);
// The check of a verification code received by e-mail or SMS.
NetworkRequest checkCode(bool byTelephone, const QString &contact, const QString &code, CodePurpose purpose);
// A new account with its confirmed code; the invitation code only when given.
NetworkRequest registerAccount(bool byTelephone, const QString &account, const QString &password,
                               const QString &code, const QString &inviteCode);
// A new password with its confirmed code.
NetworkRequest resetPassword(bool byTelephone, const QString &account, const QString &password, const QString &code);

} // namespace AuthRequests
