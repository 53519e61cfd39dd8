import QtQuick
import QtTest
import appclient

TestCase {
    id: testCase
    name: "AuthValidation"

    function repeat(text, count) {
        return new Array(count + 1).join(text)
    }

    function test_email_data() {
        const label63 = repeat("a", 63)
        const local64 = repeat("l", 64)
        // 64 + 1 + 189 = 254 characters: four labels of 45 plus dots and a two-letter tail.
        const domain189 = [repeat("d", 45), repeat("e", 45), repeat("f", 45), repeat("g", 48), "co"].join(".")
        return [
            { tag: "shortest, 6 characters", email: "a@b.co", valid: true },
            { tag: "5 characters", email: "a@b.c", valid: false },
            { tag: "254 characters", email: local64 + "@" + domain189, valid: true },
            { tag: "255 characters", email: local64 + "@a" + domain189, valid: false },
            { tag: "local part of 64", email: local64 + "@example.com", valid: true },
            { tag: "local part of 65", email: local64 + "l@example.com", valid: false },
            { tag: "label of 63", email: "user@" + label63 + ".com", valid: true },
            { tag: "label of 64", email: "user@" + label63 + "a.com", valid: false },
            { tag: "last label of one letter", email: "user@example.c", valid: false },
            { tag: "last label of 63 letters", email: "user@example." + label63, valid: true },
            { tag: "digit in last label", email: "user@example.c0m", valid: false },
            { tag: "hyphen in last label", email: "user@example.co-m", valid: false },
            { tag: "numeric and hyphenated inner labels", email: "user@123.my-host.com", valid: true },
            { tag: "blanks and line break around", email: "  user@example.com\n", valid: true },
            { tag: "space inside", email: "us er@example.com", valid: false },
            { tag: "no-break space inside", email: "user\u00a0x@example.com", valid: false },
            { tag: "upper-case domain", email: "User@EXAMPLE.COM", valid: true },
            { tag: "no at sign", email: "user.example.com", valid: false },
            { tag: "two at signs", email: "user@host@example.com", valid: false },
            { tag: "quoted local part", email: "\"user\"@example.com", valid: false },
            { tag: "address literal", email: "user@[192.168.0.1]", valid: false },
            { tag: "non-ASCII local part", email: "usér@example.com", valid: false },
            { tag: "non-ASCII domain", email: "user@exämple.com", valid: false },
            { tag: "Kelvin sign in the domain", email: "user@example.\u212Aa", valid: false },
            { tag: "grave accent in local part", email: "us`er@example.com", valid: false },
            { tag: "local part starts with a dot", email: ".user@example.com", valid: false },
            { tag: "local part ends with a dot", email: "user.@example.com", valid: false },
            { tag: "two dots in local part", email: "us..er@example.com", valid: false },
            { tag: "domain starts with a dot", email: "user@.example.com", valid: false },
            { tag: "domain ends with a dot", email: "user@example.com.", valid: false },
            { tag: "two dots in domain", email: "user@example..com", valid: false },
            { tag: "domain without dot", email: "user@localhost", valid: false },
            { tag: "label starts with a hyphen", email: "user@-example.com", valid: false },
            { tag: "label ends with a hyphen", email: "user@example-.com", valid: false },
            { tag: "symbols of the local part", email: "a.!#$%&'*+/=?^_{|}~-z@example.com", valid: true },
            { tag: "plus alias", email: "user+tag@example.com", valid: true },
            { tag: "empty", email: "", valid: false },
            { tag: "blanks only", email: "      ", valid: false }
        ]
    }

    function test_email(data) {
        compare(AuthValidation.validEmailAddress(data.email), data.valid)
    }

    function test_normalizedEmailTrimsOnlyTheEnds() {
        compare(AuthValidation.normalizedEmail("\t User@Example.COM \r\n"), "User@Example.COM")
        compare(AuthValidation.normalizedEmail("\u3000a b@c.de\u00a0"), "a b@c.de")
        compare(AuthValidation.normalizedEmail(undefined), "")
    }

    function test_alias_data() {
        return [
            { tag: "plain", email: "user@example.com", allowed: true },
            { tag: "plus", email: "user+tag@example.com", allowed: false },
            { tag: "dot", email: "first.last@example.com", allowed: false },
            { tag: "dot only in the domain", email: " user@mail.example.com ", allowed: true },
            { tag: "no at sign", email: "first.last", allowed: false }
        ]
    }

    function test_alias(data) {
        compare(AuthValidation.registerEmailAliasAllowed(data.email), data.allowed)
    }

    function test_phone_data() {
        const rows = []
        for (let second = 0; second <= 9; ++second)
            rows.push({ tag: "1" + second, phone: "1" + second + "812345678", valid: second >= 3 })
        return rows.concat([
            { tag: "first digit not 1", phone: "23812345678", valid: false },
            { tag: "ten digits", phone: "1381234567", valid: false },
            { tag: "twelve digits", phone: "138123456789", valid: false },
            { tag: "country code", phone: "+8613812345678", valid: false },
            { tag: "separator", phone: "138-1234-5678", valid: false },
            { tag: "blank around", phone: " 13812345678", valid: false },
            { tag: "full-width digits", phone: "１３８１２３４５６７８", valid: false }
        ])
    }

    function test_phone(data) {
        compare(AuthValidation.validChinaPhone(data.phone), data.valid)
    }

    function test_password_data() {
        return [
            { tag: "7 characters", password: "abc1234", length: false, letter: true, number: true, valid: false },
            { tag: "8 characters", password: "abcd1234", length: true, letter: true, number: true, valid: true },
            { tag: "64 characters", password: repeat("a1", 32), length: true, letter: true, number: true, valid: true },
            { tag: "65 characters", password: repeat("a1", 32) + "b", length: false, letter: true, number: true, valid: false },
            { tag: "eight digits", password: "12345678", length: true, letter: false, number: true, valid: false },
            { tag: "eight letters", password: "abcdefgh", length: true, letter: true, number: false, valid: false },
            { tag: "eight symbols", password: "!@#$%^&*", length: true, letter: false, number: false, valid: false },
            { tag: "every allowed symbol", password: "a1!@#$%^&*()_+-=[]{};':\"\\|,.<>/?~", length: true, letter: true, number: true, valid: true },
            { tag: "space", password: "abcd 1234", length: true, letter: true, number: true, valid: false },
            { tag: "grave accent", password: "abcd`1234", length: true, letter: true, number: true, valid: false },
            { tag: "non-ASCII letter", password: "abcdé1234", length: true, letter: true, number: true, valid: false },
            { tag: "empty", password: "", length: false, letter: false, number: false, valid: false }
        ]
    }

    function test_password(data) {
        compare(AuthValidation.passwordLengthValid(data.password), data.length, "length")
        compare(AuthValidation.passwordHasLetter(data.password), data.letter, "letter")
        compare(AuthValidation.passwordHasNumber(data.password), data.number, "number")
        compare(AuthValidation.passwordMeetsRequirements(data.password), data.valid, "all rules")
    }

    function test_passwordFilterAcceptsExactlyTheAllowedSet() {
        const filter = AuthValidation.passwordFilterPattern
        verify(filter.test(""), "the empty text passes the filter")
        for (let code = 0x21; code < 0x7f; ++code) {
            const character = String.fromCharCode(code)
            compare(filter.test(character), character !== "`", "character " + character)
        }
        verify(!filter.test(" "))
        verify(!filter.test("\u00e9"))
    }
}
