import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import appclient
import "../controls/values.js" as Values

// Sign-in with an e-mail address or a mainland China mobile number and a password.
// The session and every request belong to `auth`; the view only keeps its form.
AuthPage {
    id: loginView
    objectName: "loginView"

    signal navigateToRegister()
    signal navigateToResetPassword(string mode)

    property string loginMode: "email"
    readonly property bool phoneMode: loginMode === "phone"
    property bool passwordVisible: false

    readonly property Flickable loginScroll: frame.scroll
    readonly property TextField phoneField: phoneInput.field
    readonly property Text errorText: errorBanner.label

    function clearErrorText() {
        if (errorText.text !== "")
            errorText.text = ""
    }

    function resetForm(clearEmail) {
        if (clearEmail)
            emailField.text = ""
        loginMode = "email"
        phoneField.text = ""
        passwordField.text = ""
        passwordVisible = false
        errorText.text = ""
        loginScroll.contentY = 0
    }

    function switchLoginMode(mode) {
        loginMode = mode === "phone" ? "phone" : "email"
        phoneField.text = ""
        passwordField.text = ""
        passwordVisible = false
        errorText.text = ""
    }

    function submitLogin() {
        errorText.text = ""
        if (!phoneMode) {
            const address = AuthValidation.normalizedEmail(emailField.text)
            if (!AuthValidation.validEmailAddress(address)) {
                errorText.text = Translations.t("error_invalid_email")
                return
            }
            auth.login(address, passwordField.text)
            return
        }
        if (!validChinaPhone(phoneField.text)) {
            errorText.text = Translations.t("error_invalid_phone")
            return
        }
        auth.loginWithPhonePassword(phoneField.text, passwordField.text)
    }

    // The page opens with the focus in its first field (not on touch screens, where it would
    // raise the keyboard unasked).
    function focusFirstField() {
        if (!visible || isMobile || auth.isLoggedIn)
            return
        (phoneMode ? phoneField : emailField).forceActiveFocus()
    }

    onVisibleChanged: {
        if (visible && !auth.isLoggedIn) {
            resetForm(true)
            // Next turn: the shell hands the focus round as the page comes up (the side menu
            // gives it back to its button as it closes).
            Qt.callLater(focusFirstField)
        }
    }
    // Made on screen: the first field, unless the user has already moved the focus into the page.
    Component.onCompleted: Qt.callLater(function () {
        if (!Values.isInside(loginView.Window.activeFocusItem, loginView))
            loginView.focusFirstField()
    })

    Connections {
        target: auth
        function onIsLoggedInChanged() {
            if (!auth.isLoggedIn)
                loginView.resetForm(true)
        }
        function onLoginSucceeded() {
            loginView.resetForm(false)
        }
        function onLoginFailed(error) {
            loginView.errorText.text = Translations.translateError(error)
        }
    }

    AuthFrame {
        id: frame
        minimumCardHeight: loginView.isMobile ? 620 : 560
        scrollName: "loginScroll"
        formName: "loginForm"

        ColumnLayout {
            objectName: "contactSection"
            Layout.fillWidth: true
            spacing: 8

            AuthFieldLabel {
                text: Translations.t(loginView.phoneMode ? "phone_number" : "email")
            }

            AuthTextField {
                id: emailField
                objectName: "emailField"
                visible: !loginView.phoneMode
                placeholderText: Translations.t("email")
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onTextEdited: loginView.clearErrorText()
            }

            PhoneInput {
                id: phoneInput
                objectName: "phoneInput"
                visible: loginView.phoneMode
                prefix: "CN +86"
                placeholderText: Translations.t("phone_number")
                onTextEdited: loginView.clearErrorText()
            }
        }

        ColumnLayout {
            objectName: "passwordSection"
            Layout.fillWidth: true
            spacing: 8

            AuthFieldLabel {
                id: passwordCaption
                text: Translations.t("password")
            }

            AuthPasswordField {
                id: passwordField
                objectName: "passwordField"
                accessibleLabel: passwordCaption
                placeholderText: Translations.t("password")
                revealed: loginView.passwordVisible
                onRevealToggled: loginView.passwordVisible = !loginView.passwordVisible
                onTextEdited: loginView.clearErrorText()
                onAccepted: {
                    if (loginButton.enabled)
                        loginButton.clicked()
                }
            }

            // The whole row takes the click, and it stays live while a request runs so the
            // user can still leave for the reset page.
            Item {
                objectName: "forgotRow"
                Layout.fillWidth: true
                implicitHeight: forgotLink.implicitHeight

                // The link's label: its pointer area reads it out as its name.
                Text {
                    id: forgotLink
                    objectName: "forgotLink"
                    anchors.right: parent.right
                    text: Translations.t("forgot_password")
                    color: loginView.accentDarkColor
                    font.pixelSize: loginView.labelFontSize
                    font.weight: Theme.bodyFontWeight
                }

                PressArea {
                    id: forgotArea
                    objectName: "forgotArea"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    Accessible.role: Accessible.Link
                    Accessible.name: forgotLink.text
                    onActivated: loginView.navigateToResetPassword(loginView.phoneMode ? "phone" : "email")
                }
                FocusRing {
                    control: forgotArea
                    cornerRadius: 4
                }
            }
        }

        AuthBanner {
            id: errorBanner
            objectName: "errorBanner"
            labelName: "errorText"
        }

        AuthButton {
            id: loginButton
            objectName: "loginButton"
            idleText: Translations.t("login")
            busyText: Translations.t("logging_in")
            enabled: !auth.isLoading && passwordField.text !== ""
                     && (loginView.phoneMode ? loginView.validChinaPhone(loginView.phoneField.text)
                                             : emailField.text !== "")
            onClicked: loginView.submitLogin()
        }

        AuthDivider {
        }

        AuthLinkButton {
            id: switchLoginMethodButton
            objectName: "switchLoginMethodButton"
            text: Translations.t(loginView.phoneMode ? "login_with_email" : "login_with_phone")
            onClicked: loginView.switchLoginMode(loginView.phoneMode ? "email" : "phone")
        }

        AuthLinkButton {
            id: registerLinkButton
            objectName: "registerLinkButton"
            text: Translations.t("no_account")
            onClicked: loginView.navigateToRegister()
        }

        Item {
            objectName: "bottomFiller"
            Layout.fillHeight: true
        }
    }
}
