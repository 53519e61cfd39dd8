pragma Singleton

import QtQuick

// Input rules of the sign-in, registration and password-reset views.
QtObject {
    id: authValidation

    readonly property int minPasswordLength: 8
    readonly property int maxPasswordLength: 64

    readonly property var localPartPattern: /^[A-Za-z0-9.!#$%&'*+\/=?^_{|}~-]+$/
    readonly property var domainPattern: /^[A-Za-z0-9.-]+$/
    readonly property var lastLabelPattern: /^[A-Za-z]{2,63}$/
    readonly property var chinaMobilePattern: /^1[3-9][0-9]{9}$/
    readonly property var digitsPattern: /^[0-9]*$/
    readonly property var passwordPattern: /^[A-Za-z0-9!@#$%^&*()_+\-=\[\]{};':"\\|,.<>\/?~]+$/
    readonly property var passwordFilterPattern: /^[A-Za-z0-9!@#$%^&*()_+\-=\[\]{};':"\\|,.<>\/?~]*$/

    function normalizedEmail(email) {
        return (email === undefined || email === null) ? "" : String(email).trim()
    }

    function validEmailAddress(email) {
        const value = normalizedEmail(email)
        if (value.length < 6 || value.length > 254 || /\s/.test(value))
            return false
        const pieces = value.split("@")
        if (pieces.length !== 2)
            return false
        const localPart = pieces[0]
        const rawDomain = pieces[1]
        if (localPart.length < 1 || localPart.length > 64 || rawDomain.length < 1 || rawDomain.length > 253)
            return false
        if (localPart.startsWith(".") || localPart.endsWith(".") || localPart.indexOf("..") !== -1)
            return false
        if (!localPartPattern.test(localPart))
            return false
        // The characters are judged before lower-casing: some non-ASCII letters (the Kelvin
        // sign, for one) lower-case to ASCII and would otherwise slip through.
        if (rawDomain.indexOf(".") === -1 || rawDomain.indexOf("..") !== -1 || !domainPattern.test(rawDomain))
            return false
        const labels = rawDomain.toLowerCase().split(".")
        for (const label of labels) {
            if (label.length < 1 || label.length > 63 || label.startsWith("-") || label.endsWith("-"))
                return false
        }
        return lastLabelPattern.test(labels[labels.length - 1])
    }

    // Registration refuses sub-addresses and dotted aliases of one mailbox.
    function registerEmailAliasAllowed(email) {
        const value = normalizedEmail(email)
        const at = value.indexOf("@")
        const localPart = at === -1 ? value : value.slice(0, at)
        return localPart.indexOf("+") === -1 && localPart.indexOf(".") === -1
    }

    function validChinaPhone(phone) {
        return typeof phone === "string" && chinaMobilePattern.test(phone)
    }

    function passwordLengthValid(password) {
        const text = String(password)
        return text.length >= minPasswordLength && text.length <= maxPasswordLength
    }

    function passwordHasLetter(password) {
        return /[A-Za-z]/.test(String(password))
    }

    function passwordHasNumber(password) {
        return /[0-9]/.test(String(password))
    }

    function passwordHasValidCharacters(password) {
        return passwordPattern.test(String(password))
    }

    function passwordMeetsRequirements(password) {
        return passwordLengthValid(password) && passwordHasLetter(password) && passwordHasNumber(password)
            && passwordHasValidCharacters(password)
    }
}
