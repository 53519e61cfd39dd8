pragma Singleton

import QtQuick
import Qt.labs.settings
import "translations/errorPhrases.js" as ErrorPhrases
import "translations/english.js" as English
import "translations/simplifiedChinese.js" as SimplifiedChinese
import "translations/traditionalChinese.js" as TraditionalChinese

// Every text of the interface, looked up by key in the language in force.
// The three tables are constant; a language switch only changes which one `t` reads,
// and because `t` reads `currentLanguage`, every binding that calls it follows at once.
QtObject {
    id: translations

    readonly property var supportedLanguages: [
        { code: "en", badge: "EN", label: "English", nativeLabel: "English" },
        { code: "zh", badge: "简中", label: "简体中文", nativeLabel: "简体中文" },
        { code: "zh-Hant", badge: "繁中", label: "繁體中文", nativeLabel: "繁體中文" }
    ]

    // Set at start from the saved choice or the system locale. setLanguagePreference() is
    // the way to change it for good; assigning it switches the texts for this run only.
    property string currentLanguage: "en"
    readonly property bool hasLanguagePreference: languageState.chosen

    // The language the interface starts in. Kept in step with languageCodeFor() in
    // src/foundation/appSettings.cpp, which the backend uses for the texts it formats itself.
    function languageCodeFor(storedLanguage, preferenceSaved, systemLocaleName) {
        const stored = typeof storedLanguage === "string" ? storedLanguage : ""
        if (isStoredPreference(stored, preferenceSaved))
            return stored
        const tag = String(systemLocaleName || "").replace(/_/g, "-").toLowerCase()
        if (!tag.startsWith("zh"))
            return "en"
        for (const marker of ["tw", "hk", "mo", "hant"]) {
            if (tag.indexOf(marker) !== -1)
                return "zh-Hant"
        }
        return "zh"
    }

    function setLanguagePreference(code) {
        const chosen = supportedLanguages.some(language => language.code === code) ? code : "en"
        languageState.chosen = true
        currentLanguage = chosen
        languageSettings.setValue("language", chosen)
        languageSettings.setValue("languagePreferenceSaved", true)
        languageSettings.sync()
    }

    function isChineseLanguage(code) {
        const value = (code === undefined || code === null || code === "") ? currentLanguage : String(code)
        return value === "zh" || value.startsWith("zh-")
    }

    function t(key) {
        const name = (key === undefined || key === null) ? "" : String(key)
        let text = ""
        if (currentLanguage === "zh-Hant")
            text = textIn(zhHant, name) || textIn(zh, name)
        else if (currentLanguage === "zh")
            text = textIn(zh, name)
        return text || textIn(en, name) || name
    }

    // Fills the markers %1 to %9 of a text with the values given, in one pass and literally:
    // "$" in a value is no pattern, and a marker inside a value is left as it is. A marker
    // without a value stays; a missing value (undefined or null) fills in as empty.
    function format(text, ...values) {
        return String(text).replace(/%([1-9])/g, function (marker, digit) {
            const index = Number(digit) - 1
            if (index >= values.length)
                return marker
            const value = values[index]
            return value === undefined || value === null ? "" : String(value)
        })
    }

    // The store's label for a plan period such as "3 Months" or "3个月". A Traditional
    // table falls back to English only: a Simplified form would mix scripts in one label.
    function planDuration(quantity, rawUnitTime, language) {
        const count = Number(quantity)
        if (!isFinite(count) || count <= 0)
            return ""
        const table = planDurationTable(language)
        const rawUnit = (rawUnitTime === undefined || rawUnitTime === null) ? "" : String(rawUnitTime)
        const unitWord = rawUnit.trim().toLowerCase()
        const countText = String(count)
        if (unitWord === "nolimit")
            return textIn(table, "plan_duration_unlimited") || textIn(en, "plan_duration_unlimited")
        const unit = planDurationUnit(unitWord)
        if (unit === "")
            return unitWord === "" ? countText : countText + " " + rawUnit
        const key = "plan_duration_" + unit + (count === 1 ? "_one" : "_many")
        return format(textIn(table, key) || textIn(en, key), countText)
    }

    function normalizedErrorPhrase(raw) {
        let phrase = (raw === undefined || raw === null) ? "" : String(raw)
        phrase = phrase.trim().toLowerCase().replace(/\s+/g, " ")
        // Trailing marks and the blanks between them go in one cut, whatever their number.
        let end = phrase.length
        while (end > 0 && ".!?;:。！？；： ".indexOf(phrase.charAt(end - 1)) !== -1)
            --end
        return phrase.slice(0, end)
    }

    // The text key of a failure text from the backend or a native service, or "" when the
    // phrase is unknown (the caller then shows the text as it came). A blank text counts
    // as empty, so a failure never shows as an empty message.
    function errorKey(raw) {
        const phrase = normalizedErrorPhrase(raw)
        if (phrase === "")
            return "error_unknown"
        if (phrase.startsWith("user telephone exist") || phrase.startsWith("user telephone not exist"))
            return "error_user_not_found"
        return errorPhrases.hasOwnProperty(phrase) ? errorPhrases[phrase] : ""
    }

    function translateError(raw) {
        const key = errorKey(raw)
        return key !== "" ? t(key) : String(raw)
    }

    // A table entry that is missing or empty counts as absent.
    function textIn(table, key) {
        const text = table[key]
        return (typeof text === "string" && text.length > 0) ? text : ""
    }

    // "zh" and "zh-Hant" count as a choice on their own; "en" only with the saved
    // marker, because English is also what an untouched install falls back to.
    function isStoredPreference(stored, preferenceSaved) {
        if (stored === "zh" || stored === "zh-Hant")
            return true
        return stored === "en" && settingAsBool(preferenceSaved)
    }

    // INI values come back as strings; read them the way QVariant::toBool() does.
    function settingAsBool(value) {
        if (typeof value === "boolean")
            return value
        if (typeof value === "number")
            return value !== 0
        if (typeof value === "string") {
            const text = value.toLowerCase()
            return text !== "" && text !== "0" && text !== "false"
        }
        return false
    }

    function planDurationTable(language) {
        const code = String(language || currentLanguage || "en").replace(/_/g, "-").toLowerCase()
        if (/^zh-(hant|tw|hk|mo)(-|$)/.test(code))
            return zhHant
        if (code === "zh" || code.startsWith("zh-"))
            return zh
        return en
    }

    function planDurationUnit(word) {
        switch (word) {
        case "day": case "days": case "日": case "天": return "day"
        case "week": case "weeks": case "周": case "週": return "week"
        case "month": case "months": case "月": return "month"
        case "year": case "years": case "年": return "year"
        case "hour": case "hours": case "小时": case "小時": return "hour"
        case "minute": case "minutes": case "分钟": case "分鐘": return "minute"
        default: return ""
        }
    }

    component LanguageState: QtObject {
        property bool chosen: false
    }
    readonly property LanguageState languageState: LanguageState {}

    property Settings languageSettings: Settings {
        category: "Language"
        fileName: (typeof appInfo !== "undefined" && appInfo) ? appInfo.settingsFilePath : ""
    }

    Component.onCompleted: {
        const stored = languageSettings.value("language", "")
        const saved = languageSettings.value("languagePreferenceSaved", false)
        const storedCode = typeof stored === "string" ? stored : ""
        languageState.chosen = isStoredPreference(storedCode, saved)
        currentLanguage = languageCodeFor(storedCode, saved, Qt.locale().name)
    }

    // The tables live in translations/, one file each.
    readonly property var errorPhrases: ErrorPhrases.phrases
    readonly property var en: English.texts
    readonly property var zh: SimplifiedChinese.texts
    readonly property var zhHant: TraditionalChinese.texts
}
