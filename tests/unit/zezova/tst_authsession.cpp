/*
 * Drives AuthHandler against a scripted panel and checks the result from three sides: the signals
 * it emits, the requests in the panel's log and what is left in settings and the secret store. A
 * test signs in or seeds stored values, scripts the next answers with setRoutes, takes mark() as
 * its place in the log and then acts. A later run is played by a second handler from newRun(),
 * which has to find what the first one stored. Marks, spies and log captures go in before the call
 * under test, because that call finishes its requests and emits its signals before it returns.
 */
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "authTestSupport.h"
#include "foundation/appSettings.h"
#include "logCapture.h"
#include "testProfile.h"
#include "zezova/authHandler.h"

using namespace AuthTestSupport;

namespace {

// The text authRecoveryError() holds once the panel has refused the saved credentials. It is
// compared in full, so a new wording in the handler has to be repeated here.
const QString expiredText = QStringLiteral("Authentication expired, please log in again");

} // namespace

// The stored session against the development panel: what a new run restores, the credentials'
// store and the legacy forms of it, the token check and the recovery of a rejected or expired
// token by one silent sign-in.
class TestAuthSession : public AuthTestCase
{
    Q_OBJECT

private slots:
    // A stored token that is still valid is taken as it stands: the log has the same length before
    // and after initializeSession(), so the id and the e-mail come from stored data and not from
    // the panel.
    void newRunRestoresWithoutRequest()
    {
        const QString issued = signIn(*auth, 77);
        QVERIFY(!issued.isEmpty());
        const qsizetype from = mark();

        std::unique_ptr<AuthHandler> next = newRun();
        SignalOrder order(next.get());
        next->initializeSession();
        QCOMPARE(mark(), from);
        // The list is compared in order. The two isInitializingChanged mark the start and the end
        // of the restore, the account's signals follow the second one, and sessionRestored comes
        // last, when a listener can already read the whole account.
        QCOMPARE(order.names, QStringList({"isInitializingChanged", "sessionGenerationChanged",
                                           "isInitializingChanged", "userIdChanged", "isLoggedInChanged",
                                           "userEmailChanged", "userBalanceChanged", "userGiftAmountChanged",
                                           "userReferCodeChanged", "sessionRestored"}));
        QCOMPARE(next->authToken(), issued);
        QCOMPARE(next->userId(), "77");
        QCOMPARE(next->userEmail(), "user@example.com");
        QVERIFY(!next->isInitializing());
    }

    // With nothing stored the sequence starts the same way but lacks userIdChanged and ends in
    // sessionExpired. A listener therefore gets a closing signal whether or not there was a
    // session.
    void restoreWithNothingStored()
    {
        SignalOrder order(auth.get());
        const qsizetype from = mark();
        auth->initializeSession();
        QCOMPARE(mark(), from);
        QCOMPARE(order.names, QStringList({"isInitializingChanged", "sessionGenerationChanged",
                                           "isInitializingChanged", "isLoggedInChanged", "userEmailChanged",
                                           "userBalanceChanged", "userGiftAmountChanged", "userReferCodeChanged",
                                           "sessionExpired"}));
        QVERIFY(!auth->isLoggedIn());
    }

    // Token and password kept as plain settings are moved by the restore itself: afterwards they
    // are gone from the settings and present in the store, while the e-mail stays where it was.
    void legacyPlainTextSecretsMoveToTheStore()
    {
        // With a day left the old token needs no renewal, so authToken() must return this very
        // string after the move.
        const QString old = token(12, inOneDay());
        {
            // The inner block ends this object before the restore. The QSettings destructor writes
            // out pending changes, so the handler finds the values in place.
            QSettings settings = appSettings();
            settings.setValue("Auth/token", old);
            settings.setValue("Auth/email", "old@example.com");
            settings.setValue("Auth/loginType", "email");
            settings.setValue("Auth/password", "old-pass");
        }
        auth->initializeSession();
        QCOMPARE(auth->authToken(), old);
        QSettings settings = appSettings();
        QVERIFY(!settings.contains("Auth/token"));
        QVERIFY(!settings.contains("Auth/password"));
        QCOMPARE(settings.value("Auth/email").toString(), "old@example.com");
        // The values are searched, not a key, so the test holds whatever name the store files them
        // under.
        QVERIFY(secrets->values().contains(old));
        QVERIFY(secrets->values().contains("old-pass"));
    }

    // The expiry decides whether a restore signs in again: the stored one, or the token's when none.
    void storedExpiry_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("claimed");
        QTest::addColumn<int>("signIns");
        const qint64 past = QDateTime::currentSecsSinceEpoch() - 100;
        // A stored 0 counts as no stored expiry, so the token's own claim decides: 100 seconds in
        // the past gives one sign-in, one day ahead gives none.
        QTest::newRow("none stored, token expired") << qint64(0) << past << 1;
        QTest::newRow("none stored, token valid") << qint64(0) << inOneDay() << 0;
        QTest::newRow("stored expired, token valid") << past << inOneDay() << 1;
        // The stored expiry wins in both directions. Here the token itself says it ended 100
        // seconds ago, yet no sign-in is sent, because the stored time is a day ahead.
        QTest::newRow("stored valid, token expired") << inOneDay() << past << 0;
    }

    // Seeds settings and store by hand instead of signing in, since that is how the stored expiry
    // and the one inside the token can be made to disagree.
    void storedExpiry()
    {
        QFETCH(qint64, stored);
        QFETCH(qint64, claimed);
        QFETCH(int, signIns);
        {
            QSettings settings = appSettings();
            settings.setValue("Auth/email", "exp@example.com");
            settings.setValue("Auth/tokenExpiresAt", stored);
        }
        // The key is the login type, a colon, the address and the name of the secret. It must
        // match what the handler builds from Auth/email, or the restore finds no token.
        secrets->insert("email:exp@example.com/token", token(14, claimed));
        secrets->insert("email:exp@example.com/password", "exp-pw");
        // The sign-in would succeed in every row, so the rows differ in the number of requests
        // alone. The renewed token belongs to account 14 like the stored one, because a token of
        // another account would be turned down.
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(token(14, inOneDay(), "renewed")))}});
        const qsizetype from = mark();
        QSignalSpy restored(auth.get(), &AuthHandler::sessionRestored);
        auth->initializeSession();
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), signIns);
        // One sessionRestored is expected with or without the extra sign-in, so a listener need
        // not know which way the session came back.
        QCOMPARE(restored.size(), 1);
        QCOMPARE(auth->userId(), "14");
    }

    // Signing in also cleans an older settings file kept under another organisation name. The
    // password goes and the unrelated key stays, so the file is edited and not deleted.
    void legacyOrganisationFilesLoseTheirCredentials()
    {
        QSettings legacy(QSettings::IniFormat, QSettings::UserScope, "com.qumo.app", "qumo");
        legacy.setValue("Auth/password", "legacy-plain-password");
        legacy.setValue("Other/key", 1);
        // Writes the file now rather than at some later point, so that it exists on disk for the
        // next check and for the sign-in.
        legacy.sync();
        QVERIFY(QFile::exists(legacy.fileName()));
        QVERIFY(!signIn(*auth, 15).isEmpty());
        QSettings after(QSettings::IniFormat, QSettings::UserScope, "com.qumo.app", "qumo");
        QVERIFY(!after.contains("Auth/password"));
        QCOMPARE(after.value("Other/key").toInt(), 1);

        // A legacy file that does not exist is not created.
        QFile::remove(legacy.fileName());
        // Sign-out is the second occasion to clean credentials. With the file gone it has nothing
        // to remove, and it must not leave a new file behind.
        auth->logout();
        QVERIFY(!QFile::exists(legacy.fileName()));
    }

    // The first run stores a token that ended 60 seconds ago together with the password. The next
    // run sees the expiry by itself and trades the saved password for a new token within
    // initializeSession().
    void expiredTokenRecoveredByOneSignIn()
    {
        const QString expired = token(31, QDateTime::currentSecsSinceEpoch() - 60, "old");
        // login() takes a token that is already past its expiry, which lets the test store one in
        // the regular way instead of seeding the store by hand.
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(expired))}});
        QVERIFY(auth->login("me@example.com", "pw-31"));

        const QString fresh = token(31, inOneDay(), "new");
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(fresh))}});
        const qsizetype from = mark();
        LogCapture capture;
        std::unique_ptr<AuthHandler> next = newRun();
        QSignalSpy restored(next.get(), &AuthHandler::sessionRestored);
        QSignalSpy finished(next.get(), &AuthHandler::authRecoveryFinished);
        next->initializeSession();

        const QList<QJsonObject> sent = requestsTo(*panel, loginPath, from);
        QCOMPARE(sent.size(), 1);
        // The address is sent twice, as email and as identifier. Comparing objects leaves the
        // order of the keys open.
        QCOMPARE(sentBody(sent[0]),
                 QJsonObject({{"email", "me@example.com"}, {"identifier", "me@example.com"}, {"password", "pw-31"}}));
        QCOMPARE(header(sent[0], "Login-Type"), "email");
        QCOMPARE(restored.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(next->authToken(), fresh);
        QVERIFY(secrets->values().contains(fresh));
        // The renewed token has to replace the old one, not stand beside it.
        QVERIFY(!secrets->values().contains(expired));

        const QList<QJsonObject> lines = capture.diagnostics(recoveryTag);
        // One line for the start and one for the success. tokenLocallyExpired records that the
        // handler's own look at the expiry began the recovery, not an answer from the panel.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("event").toString(), "recovery_started");
        QCOMPARE(lines[0].value("tokenLocallyExpired").toBool(), true);
        QCOMPARE(lines[0].value("userId").toString(), "31");
        // The generation is logged as a string, which keeps all digits; a JSON number is read as a
        // double and is exact only up to 2^53.
        QVERIFY(lines[0].value("sessionGeneration").isString());
        QCOMPARE(lines[0].value("sessionGeneration").toString(), QString::number(next->sessionGeneration()));
        QCOMPARE(lines[1].value("event").toString(), "recovery_succeeded");
        // Goes through all captured messages, not just the recovery diagnostics: neither token nor
        // the password may turn up in any of them. On failure the message in question is printed.
        for (const QString &message : capture.messages()) {
            QVERIFY2(!message.contains(fresh) && !message.contains(expired) && !message.contains("pw-31"),
                     qPrintable(message));
        }
    }

    // The same recovery for a session begun by telephone: it has to go to the telephone path and
    // carry the mobile login type, so the kind of sign-in is remembered along with the password.
    void telephoneRecoverySendsThePreCheckBody()
    {
        // An expiry of 1000 is a time in January 1970, so this token is long past its end when the
        // recovery starts.
        setRoutes(*panel, {{"POST " + phoneLoginPath, json(tokenReply(token(8, 1000)))}});
        QVERIFY(auth->loginWithPhonePassword("13900139000", "tel-pw"));
        setRoutes(*panel, {{"POST " + phoneLoginPath, json(tokenReply(token(8, inOneDay())))}});
        const qsizetype from = mark();
        QVERIFY(auth->recoverFromAuthFailure());
        const QList<QJsonObject> sent = requestsTo(*panel, phoneLoginPath, from);
        QCOMPARE(sent.size(), 1);
        // Compared as text, unlike the e-mail body, so the key order and the quotes around the
        // area code count as well. The call above names no area code; the body carries 86.
        QCOMPARE(sent[0].value("body").toString(),
                 R"({"identifier":"13900139000","password":"tel-pw","telephone":"13900139000","telephone_area_code":"86"})");
        QCOMPARE(header(sent[0], "Login-Type"), "mobile");
    }

    // A refusal of the password itself ends the session. validateToken() gets a 401, tries the
    // saved credentials, gets code 20003 and signs out, which empties the store and removes the
    // account's settings.
    void rejectedSavedCredentialsSignOut()
    {
        QVERIFY(!signIn(*auth, 40).isEmpty());
        // A setting outside the Auth group, there to show that the sign-out removes the account
        // and leaves the rest of the settings alone.
        appSettings().setValue("RegistrationMethods/phoneRegistrationEnabled", true);
        setRoutes(*panel, {{"GET " + userInfoPath, json({{"msg", "unauthorized"}}, 401)},
                           {"POST " + loginPath, json({{"code", 20003}, {"msg", "wrong password"}})}});
        LogCapture capture;
        QSignalSpy expired(auth.get(), &AuthHandler::sessionExpired);
        QSignalSpy finished(auth.get(), &AuthHandler::authRecoveryFinished);
        // The check, the recovery and the sign-out all run inside this call, so the spies can be
        // read straight after it.
        QVERIFY(!auth->validateToken());
        QCOMPARE(expired.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!auth->isLoggedIn());
        QCOMPARE(auth->authRecoveryError(), expiredText);
        QVERIFY(secrets->isEmpty());
        QSettings settings = appSettings();
        QVERIFY(!settings.contains("Auth/email"));
        QCOMPARE(settings.value("RegistrationMethods/phoneRegistrationEnabled").toBool(), true);

        QStringList events;
        // Joins event and outcome with a slash. A line without an outcome yields an empty string
        // there, hence entries such as "recovery_started/".
        for (const QJsonObject &line : capture.diagnostics(recoveryTag))
            events << line.value("event").toString() + "/" + line.value("outcome").toString();
        QCOMPARE(events, QStringList({"recovery_started/", "recovery_failed/credentials_rejected",
                                      "session_expired/"}));
    }

    // Answers that say nothing certain about the password. The reason is what the log is expected
    // to give; the empty one for HTTP 500 also matches a line that has no reason field.
    void inconclusiveRecoveryKeepsTheSession_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("code 500") << json({{"code", 500}, {"msg", "busy"}}) << "login_not_successful";
        QTest::newRow("HTTP 500") << json({{"msg", "busy"}}, 500) << QString();
        QTest::newRow("not JSON") << QJsonObject{{"body", "oops"}} << "json_object_required";
        QTest::newRow("success without token") << json({{"msg", "success"}, {"data", QJsonObject{}}})
                                               << "response_token_missing";
        // The sign-in succeeds, but for account 99 while the session belongs to 41. Taking the
        // token over would switch the user to another account unasked.
        QTest::newRow("another account") << json(tokenReply(token(99, inOneDay()))) << "account_mismatch";
    }

    // Where the panel does not clearly refuse the credentials, the session stays: same token, no
    // sessionExpired, and the same text in the signal and in authRecoveryError(). Signing out here
    // would cost the user the session for a passing fault of the panel.
    void inconclusiveRecoveryKeepsTheSession()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, reason);
        const QString kept = signIn(*auth, 41);
        setRoutes(*panel, {{"POST " + loginPath, answer}});
        LogCapture capture;
        QSignalSpy failed(auth.get(), &AuthHandler::tokenValidationFailed);
        QSignalSpy finished(auth.get(), &AuthHandler::authRecoveryFinished);
        QSignalSpy expired(auth.get(), &AuthHandler::sessionExpired);
        QVERIFY(!auth->recoverFromAuthFailure(kept));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), unavailable);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(expired.size(), 0);
        QCOMPARE(auth->authToken(), kept);
        QCOMPARE(auth->authRecoveryError(), unavailable);
        const QJsonObject last = capture.diagnostics(recoveryTag).last();
        QCOMPARE(last.value("event").toString(), "recovery_failed");
        QCOMPARE(last.value("outcome").toString(), "inconclusive");
        QCOMPARE(last.value("reason").toString(), reason);
    }

    // Limits recovery to one sign-in within the window. The user info route answers 401
    // throughout, so without the limit each check would send another sign-in.
    void twoRejectionsInTheWindowSendOneSignIn()
    {
        const QString first = signIn(*auth, 50);
        const QString second = token(50, inOneDay(), "second");
        setRoutes(*panel, {{"GET " + userInfoPath, json({{"msg", "unauthorized"}}, 401)},
                           {"POST " + loginPath, json(tokenReply(second))}});
        const qsizetype from = mark();
        // Returns true on the strength of the sign-in alone: the new token is not checked again
        // here. That is why the two calls of validateToken() make two user info requests in all,
        // not three.
        QVERIFY(auth->validateToken());
        QCOMPARE(auth->authToken(), second);
        // A handler still holding the replaced token is told a replacement is in place.
        QVERIFY(auth->recoverFromAuthFailure(first));
        // The new token rejected again within 15 seconds: no second sign-in.
        QVERIFY(!auth->validateToken());
        QVERIFY(!auth->recoverFromAuthFailure(second));
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), 1);
        QCOMPARE(requestsTo(*panel, userInfoPath, from).size(), 2);
        // The Authorization header holds the bare token with no scheme word before it.
        QCOMPARE(header(requestsTo(*panel, userInfoPath, from)[0], "Authorization"), first);
        // A recovery turned down by the window returns false but leaves the user signed in.
        QVERIFY(auth->isLoggedIn());

        // After a sign-out and a sign-in as someone else, the old token is no longer covered.
        auth->logout();
        QVERIFY(!signIn(*auth, 51, "other@example.com").isEmpty());
        QVERIFY(!auth->recoverFromAuthFailure(first));
    }

    // A successful check also brings the account's figures. They arrive in hundredths: 1234
    // becomes 12.34 and 50 becomes 0.5.
    void validTokenAppliesUserInfo()
    {
        QVERIFY(!signIn(*auth, 60).isEmpty());
        // The id of 0 must not replace the 60 known from the token, so userIdChanged is missing
        // from the expected signals too.
        const QJsonObject info{{"msg", "success"},
                               {"data", QJsonObject{{"id", 0}, {"balance", 1234}, {"gift_amount", 50},
                                                    {"refer_code", "ABC"}}}};
        setRoutes(*panel, {{"GET " + userInfoPath, json(info)}});
        SignalOrder first(auth.get());
        QVERIFY(auth->validateToken());
        QCOMPARE(auth->userId(), "60");
        QCOMPARE(auth->userBalance(), 12.34);
        QCOMPARE(auth->userGiftAmount(), 0.5);
        QCOMPARE(auth->userReferCode(), "ABC");
        QCOMPARE(first.names, QStringList({"userBalanceChanged", "userGiftAmountChanged", "userReferCodeChanged"}));
        // The same reply a second time changes no value, so no signal may follow.
        SignalOrder again(auth.get());
        QVERIFY(auth->validateToken());
        QVERIFY(again.names.isEmpty());

        // A token of another account clears the figures; the same account keeps them.
        setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(token(60, inOneDay(), "again")))}});
        QVERIFY(auth->login("user@example.com", "pass-word-1"));
        QCOMPARE(auth->userBalance(), 12.34);
        QVERIFY(!signIn(*auth, 61).isEmpty());
        QCOMPARE(auth->userBalance(), 0.0);
        QCOMPARE(auth->userReferCode(), QString());
    }

    // Two failures that are not a rejected token. In the first the message reads unauthorized, but
    // with code 500 it stays inconclusive; in the second the panel's own message is passed on and
    // no diagnostic line is written.
    void tokenCheckFailures_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("inconclusive reply") << json({{"code", 500}, {"msg", "unauthorized"}}) << unavailable
                                            << "inconclusive";
        QTest::newRow("server error, plain message") << json({{"msg", "maintenance"}}, 500) << "maintenance"
                                                     << QString();
    }

    void tokenCheckFailures()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        QVERIFY(!signIn(*auth, 70).isEmpty());
        setRoutes(*panel, {{"GET " + userInfoPath, answer}});
        const qsizetype from = mark();
        LogCapture capture;
        QSignalSpy failed(auth.get(), &AuthHandler::tokenValidationFailed);
        QVERIFY(!auth->validateToken());
        // No request to the sign-in path means no recovery was tried, as neither answer calls the
        // token into question.
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), text);
        const QList<QJsonObject> lines = capture.diagnostics(recoveryTag);
        QCOMPARE(lines.size(), outcome.isEmpty() ? 0 : 1);
        if (!outcome.isEmpty())
            QCOMPARE(lines[0].value("outcome").toString(), outcome);
        QVERIFY(auth->isLoggedIn());
    }

    // The session ends while the recovery still waits for its answer. The late reply holds a good
    // token, and storing it would sign the user in again after the sign-out.
    void signOutDuringRecoveryDropsTheReply()
    {
        const QString kept = signIn(*auth, 80);
        // The answer takes 300 ms and the sign-out comes after 50 ms, so the sign-out falls inside
        // the wait. The timer can fire because the waiting call keeps the event loop running.
        setRoutes(*panel, {{"POST " + loginPath,
                            QJsonObject{{"json", tokenReply(token(80, inOneDay(), "late"))}, {"delayMs", 300}}}});
        LogCapture capture;
        QSignalSpy finished(auth.get(), &AuthHandler::authRecoveryFinished);
        QTimer::singleShot(50, auth.get(), [&] { auth->logout(); });
        QVERIFY(!auth->recoverFromAuthFailure(kept));
        // The dropped recovery still reports its end once, with false, so whoever waits for that
        // signal is released.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(secrets->isEmpty());
        QCOMPARE(capture.diagnostics(recoveryTag).last().value("event").toString(), "recovery_discarded");
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAuthSession)
#include "tst_authsession.moc"
