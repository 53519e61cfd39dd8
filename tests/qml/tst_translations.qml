import QtQuick
import QtTest
import Qt.labs.settings
import appclient

// Looking texts up: the language in force and its saved choice, the fallbacks, failure
// texts, plan periods and filling in values.
TestCase {
    id: testCase
    name: "Translations"

    Component {
        id: boundTexts
        Item {
            property alias logout: logoutText.text
            property alias countdown: countdownText.text
            Text { id: logoutText; text: Translations.t("logout") }
            Text { id: countdownText; text: Translations.t("update_retry_countdown").arg(30) }
        }
    }

    Component {
        id: languageFile
        Settings {
            category: "Language"
            fileName: appInfo.settingsFilePath
        }
    }

    function init() {
        Translations.setLanguagePreference("en")
    }

    function cleanup() {
        Translations.setLanguagePreference("en")
    }

    // Blanks one entry for the duration of `body`; the tables are plain objects.
    function withBlankEntry(table, key, body) {
        const saved = table[key]
        table[key] = ""
        try {
            body()
        } finally {
            table[key] = saved
        }
    }

    function test_lookupFollowsLanguageAndFallsBack() {
        Translations.setLanguagePreference("zh")
        compare(Translations.t("update_retry_countdown"), "请在 %1 秒后重试。")
        compare(Translations.t("update_retry_countdown").arg(30), "请在 30 秒后重试。")
        compare(Translations.t("password_requirement_length").arg(8).arg(64), "8 到 64 个字符")
        compare(Translations.t("free_plan_claim_wait_hours").arg(2).arg(5), "距离下次领取还有 2 小时 5 分钟。")
        compare(Translations.t("subscription_tier_" + "vip_trial"), "VIP试用")
        compare(Translations.t("no_such_key"), "no_such_key")
        withBlankEntry(Translations.zh, "logout", () => compare(Translations.t("logout"), "Log Out"))

        Translations.setLanguagePreference("zh-Hant")
        compare(Translations.t("update_retry_countdown"), "請在 %1 秒後重試。")
        compare(Translations.t("logout"), "登出")
        compare(Translations.t("exit_application"), "退出應用")
        compare(Translations.t("tickets"), "客服")
        compare(Translations.t("dark_mode"), "深色模式")
        withBlankEntry(Translations.zhHant, "logout", () => compare(Translations.t("logout"), "退出"))
        withBlankEntry(Translations.zhHant, "logout", () => withBlankEntry(Translations.zh, "logout",
            () => compare(Translations.t("logout"), "Log Out")))
        withBlankEntry(Translations.en, "logout", () => compare(Translations.t("logout"), "登出"))

        Translations.setLanguagePreference("en")
        compare(Translations.t("logout"), "Log Out")
        withBlankEntry(Translations.en, "logout", () => compare(Translations.t("logout"), "logout"))
        compare(Translations.t(""), "")
    }

    function test_languageChoiceIsSavedAndBoundTextsFollow() {
        const item = createTemporaryObject(boundTexts, testCase)
        const file = createTemporaryObject(languageFile, testCase)
        compare(item.logout, "Log Out")
        compare(item.countdown, "Try again in 30 seconds.")

        Translations.setLanguagePreference("zh")
        compare(Translations.currentLanguage, "zh")
        compare(Translations.hasLanguagePreference, true)
        compare(item.logout, "退出")
        compare(item.countdown, "请在 30 秒后重试。")
        compare(file.value("language"), "zh")
        compare(String(file.value("languagePreferenceSaved")), "true")

        Translations.setLanguagePreference("zh-Hant")
        compare(item.logout, "登出")
        compare(file.value("language"), "zh-Hant")

        // An unknown code falls back to English, which still counts as a choice.
        Translations.setLanguagePreference("fr")
        compare(Translations.currentLanguage, "en")
        compare(Translations.hasLanguagePreference, true)
        compare(item.logout, "Log Out")
        compare(file.value("language"), "en")
        compare(String(file.value("languagePreferenceSaved")), "true")
    }

    function test_supportedLanguages() {
        compare(Translations.supportedLanguages, [
            { code: "en", badge: "EN", label: "English", nativeLabel: "English" },
            { code: "zh", badge: "简中", label: "简体中文", nativeLabel: "简体中文" },
            { code: "zh-Hant", badge: "繁中", label: "繁體中文", nativeLabel: "繁體中文" }
        ])
    }

    function test_isChineseLanguage_data() {
        return [
            { tag: "zh", code: "zh", chinese: true },
            { tag: "zh-Hant", code: "zh-Hant", chinese: true },
            { tag: "zh-CN", code: "zh-CN", chinese: true },
            { tag: "zhx", code: "zhx", chinese: false },
            { tag: "en", code: "en", chinese: false }
        ]
    }

    function test_isChineseLanguage(data) {
        compare(Translations.isChineseLanguage(data.code), data.chinese)
    }

    function test_isChineseLanguageFollowsCurrentLanguage() {
        compare(Translations.isChineseLanguage(), false)
        Translations.setLanguagePreference("zh-Hant")
        compare(Translations.isChineseLanguage(), true)
    }

    function test_languageCodeFor_data() {
        return [
            { tag: "stored zh without marker", stored: "zh", saved: undefined, locale: "en_US", code: "zh" },
            { tag: "stored zh-Hant", stored: "zh-Hant", saved: false, locale: "zh_CN", code: "zh-Hant" },
            { tag: "stored en with marker", stored: "en", saved: true, locale: "zh_CN", code: "en" },
            { tag: "stored en with text marker", stored: "en", saved: "true", locale: "zh_CN", code: "en" },
            { tag: "stored en, marker false", stored: "en", saved: "false", locale: "zh_CN", code: "zh" },
            { tag: "stored en, no marker", stored: "en", saved: undefined, locale: "en_US", code: "en" },
            { tag: "lower-case zh-hant ignored", stored: "zh-hant", saved: true, locale: "en_US", code: "en" },
            { tag: "fr ignored", stored: "fr", saved: true, locale: "zh_TW", code: "zh-Hant" },
            { tag: "zh_HK", stored: "", saved: undefined, locale: "zh_HK", code: "zh-Hant" },
            { tag: "zh_MO", stored: "", saved: undefined, locale: "zh_MO", code: "zh-Hant" },
            { tag: "zh_Hant_SG", stored: "", saved: undefined, locale: "zh_Hant_SG", code: "zh-Hant" },
            { tag: "zh_SG", stored: "", saved: undefined, locale: "zh_SG", code: "zh" },
            { tag: "ja_JP", stored: "", saved: undefined, locale: "ja_JP", code: "en" },
            { tag: "C", stored: undefined, saved: undefined, locale: "C", code: "en" }
        ]
    }

    function test_languageCodeFor(data) {
        compare(Translations.languageCodeFor(data.stored, data.saved, data.locale), data.code)
    }

    function test_normalizedErrorPhrase_data() {
        return [
            { tag: "full stop", raw: "Login failed.", phrase: "login failed" },
            { tag: "blanks folded", raw: "  Not\t logged \n in  ", phrase: "not logged in" },
            { tag: "mixed trailing marks", raw: "Code expired ! ?;", phrase: "code expired" },
            { tag: "full-width marks", raw: "请先登录。！？；：", phrase: "请先登录" },
            { tag: "inner marks kept", raw: "Session verification temporarily unavailable. Please try again.",
              phrase: "session verification temporarily unavailable. please try again" },
            { tag: "only marks", raw: " ...!! ", phrase: "" },
            { tag: "long run of marks", raw: "Failed" + "! ".repeat(200000), phrase: "failed" }
        ]
    }

    function test_normalizedErrorPhrase(data) {
        compare(Translations.normalizedErrorPhrase(data.raw), data.phrase)
    }

    function test_errorKey_data() {
        return [
            { tag: "empty", raw: "", key: "error_unknown" },
            { tag: "missing", raw: undefined, key: "error_unknown" },
            { tag: "blank", raw: "   ", key: "error_unknown" },
            { tag: "success", raw: "Success", key: "error_unknown" },
            { tag: "not logged in", raw: "Not logged in", key: "error_auth_required" },
            { tag: "authentication required", raw: "Authentication required.", key: "error_auth_required" },
            { tag: "expired session", raw: "Authentication expired, please log in again", key: "error_auth_expired" },
            { tag: "invalid access", raw: "INVALID ACCESS!", key: "error_auth_expired" },
            { tag: "log in first", raw: "请先登录", key: "error_auth_expired" },
            { tag: "log in first, variant", raw: "请先登陆。", key: "error_auth_expired" },
            { tag: "verification", raw: "Session verification temporarily unavailable. Please try again.", key: "error_auth_verification" },
            { tag: "timeout", raw: "Connection timed out", key: "error_timeout" },
            { tag: "connection", raw: "Unable to connect to server：", key: "error_connection" },
            { tag: "rate limited", raw: "Too many requests", key: "error_rate_limited" },
            { tag: "telephone prefix", raw: "User telephone exist: 13800000000", key: "error_user_not_found" },
            { tag: "telephone not exist prefix", raw: "user telephone not exist, check it", key: "error_user_not_found" },
            { tag: "credentials", raw: "Wrong password", key: "error_invalid_credentials" },
            { tag: "order", raw: "Failed to calculate order", key: "error_order_failed" },
            { tag: "missing order number", raw: "Missing order number", key: "error_order_failed" },
            { tag: "checkout url", raw: "No checkout URL in response", key: "error_checkout_url_missing" },
            { tag: "coupon", raw: "Coupon not found", key: "coupon_invalid" },
            { tag: "store key", raw: "store_plan_unavailable", key: "store_plan_unavailable" },
            { tag: "update key", raw: "update_download_timeout", key: "update_download_timeout" },
            { tag: "proxy key", raw: "system_proxy_requires_android_10", key: "system_proxy_requires_android_10" },
            { tag: "order status", raw: "Failed to fetch order status", key: "error_order_status_failed" },
            { tag: "announcements", raw: "Failed to fetch announcements", key: "error_fetch_failed" },
            { tag: "whole phrase only", raw: "Login failed because of x", key: "" },
            { tag: "unknown", raw: "Something odd", key: "" }
        ]
    }

    function test_errorKey(data) {
        compare(Translations.errorKey(data.raw), data.key)
    }

    function test_errorPhrasesAreNormalisedAndTranslated() {
        const problems = []
        for (const phrase in Translations.errorPhrases) {
            const key = Translations.errorPhrases[phrase]
            if (Translations.normalizedErrorPhrase(phrase) !== phrase)
                problems.push("not normalised: " + phrase)
            for (const table of [Translations.en, Translations.zh, Translations.zhHant]) {
                if (!table[key])
                    problems.push(phrase + " -> " + key + " has no text")
            }
        }
        compare(problems, [])
    }

    // Every failure text the C++ side reports to the user (written through QUMO_REPORTED_TEXT in
    // src/) has its error phrase and a text under that key in each table, in the table's language.
    function test_reportedTextsAreTranslated() {
        const texts = qmlTestSetup.reportedTexts(Qt.resolvedUrl("../../src"))
        verify(texts.indexOf("Failed to fetch order status") >= 0, "the sources were read: " + texts.length + " texts")
        const problems = []
        for (const text of texts) {
            const key = Translations.errorKey(text)
            if (key === "") {
                problems.push(text + ": no error phrase")
                continue
            }
            if (!Translations.en[key])
                problems.push(text + " -> " + key + ": no English text")
            for (const table of [Translations.zh, Translations.zhHant]) {
                if (!table[key] || table[key] === Translations.en[key])
                    problems.push(text + " -> " + key + ": not translated")
            }
        }
        compare(problems, [])
    }

    function test_translateError() {
        compare(Translations.translateError("Login failed."), "Login failed")
        compare(Translations.translateError(""), "Something went wrong. Please try again.")
        compare(Translations.translateError(undefined), "Something went wrong. Please try again.")
        compare(Translations.translateError("Quota Exceeded (42)."), "Quota Exceeded (42).")
        Translations.setLanguagePreference("zh")
        compare(Translations.translateError("Invalid access"), "请重新登录以继续使用。")
        compare(Translations.translateError("Failed to fetch order status"), "无法查询订单状态，请重试")
        compare(Translations.translateError("Failed to fetch announcements"), "加载数据失败，请重试")
        Translations.setLanguagePreference("zh-Hant")
        compare(Translations.translateError("Connection timed out."), "連線逾時")
        compare(Translations.translateError(""), "出現未知錯誤，請重試。")
    }

    function test_planDuration_data() {
        return [
            { tag: "one day zh", quantity: 1, unit: "day", language: "zh", text: "1天" },
            { tag: "days zh-CN", quantity: 3, unit: "days", language: "zh-CN", text: "3天" },
            { tag: "months zh", quantity: 6, unit: "month", language: "zh", text: "6个月" },
            { tag: "nolimit zh", quantity: 2, unit: "nolimit", language: "zh", text: "不限时" },
            { tag: "weeks zh-TW", quantity: 2, unit: "week", language: "zh-TW", text: "2週" },
            { tag: "weeks zh-Hant-HK", quantity: 2, unit: "week", language: "zh-Hant-HK", text: "2週" },
            { tag: "weeks zh_SG", quantity: 2, unit: "week", language: "zh_SG", text: "2周" },
            { tag: "tw must be a whole subtag", quantity: 2, unit: "week", language: "zh-twn", text: "2周" },
            { tag: "nolimit zh-hk", quantity: 5, unit: "nolimit", language: "zh-hk", text: "不限時" },
            { tag: "NoLimit en", quantity: 5, unit: " NoLimit ", language: "en", text: "No Expiry" },
            { tag: "one month en", quantity: 1, unit: "month", language: "en", text: "1 Month" },
            { tag: "months en, text count", quantity: "3", unit: " Months ", language: "en", text: "3 Months" },
            { tag: "Chinese unit, English table", quantity: 1, unit: "天", language: "en", text: "1 Day" },
            { tag: "traditional hour unit", quantity: 2, unit: "小時", language: "zh-Hant", text: "2小時" },
            { tag: "fraction", quantity: 1.5, unit: "hours", language: "en", text: "1.5 Hours" },
            { tag: "minutes fr", quantity: 10, unit: "minutes", language: "fr", text: "10 Minutes" },
            { tag: "unknown unit kept", quantity: 3, unit: "fortnight", language: "en", text: "3 fortnight" },
            { tag: "empty unit", quantity: 3, unit: "", language: "en", text: "3" },
            { tag: "zero", quantity: 0, unit: "day", language: "en", text: "" },
            { tag: "negative", quantity: -1, unit: "day", language: "en", text: "" },
            { tag: "not a number", quantity: "abc", unit: "day", language: "en", text: "" },
            { tag: "infinite", quantity: Infinity, unit: "day", language: "en", text: "" }
        ]
    }

    function test_planDuration(data) {
        compare(Translations.planDuration(data.quantity, data.unit, data.language), data.text)
    }

    function test_planDurationDefaultsAndFallback() {
        compare(Translations.planDuration(2, "week"), "2 Weeks")
        Translations.setLanguagePreference("zh-Hant")
        compare(Translations.planDuration(1, "week"), "1週")
        compare(Translations.planDuration(1, "week", ""), "1週")
        // A missing Traditional form shows English, never the Simplified one.
        withBlankEntry(Translations.zhHant, "plan_duration_week_many",
            () => compare(Translations.planDuration(2, "weeks", "zh-TW"), "2 Weeks"))
        withBlankEntry(Translations.zh, "plan_duration_month_many",
            () => compare(Translations.planDuration(2, "months", "zh"), "2 Months"))
    }

    // Values that a pattern replacement would read as "$" patterns, or that look like
    // markers themselves, come out exactly as given.
    function test_formatIsLiteral_data() {
        return ["$&", "$$", "$'", "$`", "$1", "%1", "%2", "100% $& %2 $$"].map(label => ({ tag: label, label: label }))
    }

    function test_formatIsLiteral(data) {
        compare(Translations.format("Route: %1", data.label), "Route: " + data.label)
        compare(Translations.format("%1 / %2", data.label, "B"), data.label + " / B")
        compare(Translations.format("%1 / %2", "A", data.label), "A / " + data.label)
        compare(Translations.format("%2 before %1", data.label, "B"), "B before " + data.label)
        compare(Translations.format("%1 and %1", data.label), data.label + " and " + data.label)
    }

    function test_formatValues() {
        compare(Translations.format("%1 of %2", 3, 10), "3 of 10")
        compare(Translations.format("%1 of %2", "3"), "3 of %2", "a marker without a value stays")
        compare(Translations.format("no markers", "x"), "no markers")
        compare(Translations.format("%1", undefined), "")
    }
}
