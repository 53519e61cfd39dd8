import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Sign-in with an e-mail address or a mainland China mobile number and a password.
// The session and every request belong to `auth`; the view only keeps its form.
Rectangle {
    id: loginView
    objectName: "loginView"
    color: "transparent"

    signal navigateToRegister()
    signal navigateToResetPassword(string mode)

    property string loginMode: "email"
    readonly property bool phoneMode: loginMode === "phone"
    property bool passwordVisible: false
    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    readonly property color shellColor: Theme.authShellColor
    readonly property color accentColor: Theme.authAccentColor
    readonly property color accentDarkColor: Theme.authAccentStrongColor
    readonly property color accentHoverColor: Theme.authAccentHoverColor
    readonly property color accentPressedColor: Theme.authAccentPressedColor
    readonly property color textColor: Theme.authTextColor
    readonly property color fieldBorderColor: Theme.authFieldBorderColor
    readonly property color fieldFillColor: Theme.authFieldFillColor
    readonly property color fieldDisabledFillColor: Theme.authFieldDisabledFillColor
    readonly property color placeholderColor: Theme.authPlaceholderColor
    readonly property color dividerColor: Theme.authDividerColor
    readonly property color errorBackgroundColor: Theme.authErrorBackgroundColor
    readonly property color errorBorderColor: Theme.authErrorBorderColor
    readonly property color errorTextColor: Theme.authErrorTextColor
    readonly property color disabledButtonColor: Theme.authButtonDisabledColor
    readonly property color buttonTextColor: Theme.authButtonTextColor
    readonly property int labelFontSize: 13
    readonly property int bodyFontSize: 15

    readonly property Flickable loginScroll: frame.scroll
    readonly property TextField phoneField: phoneInput.field
    readonly property Text errorText: errorBanner.label

    function validChinaPhone(phone) {
        return AuthValidation.validChinaPhone(phone)
    }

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

    onVisibleChanged: {
        if (visible && !auth.isLoggedIn)
            resetForm(true)
    }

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
        view: loginView
        minimumCardHeight: loginView.isMobile ? 620 : 560
        scrollName: "loginScroll"
        formName: "loginForm"

        ColumnLayout {
            objectName: "contactSection"
            Layout.fillWidth: true
            spacing: 8

            FieldLabel {
                view: loginView
                text: Translations.t(loginView.phoneMode ? "phone_number" : "email")
            }

            AuthTextField {
                id: emailField
                objectName: "emailField"
                view: loginView
                visible: !loginView.phoneMode
                placeholderText: Translations.t("email")
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onTextEdited: loginView.clearErrorText()
            }

            PhoneInput {
                id: phoneInput
                objectName: "phoneInput"
                view: loginView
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

            FieldLabel {
                view: loginView
                text: Translations.t("password")
            }

            PasswordField {
                id: passwordField
                objectName: "passwordField"
                view: loginView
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

                Text {
                    id: forgotLink
                    objectName: "forgotLink"
                    anchors.right: parent.right
                    text: Translations.t("forgot_password")
                    color: loginView.accentDarkColor
                    font.pixelSize: loginView.labelFontSize
                    font.weight: Theme.bodyFontWeight
                }

                MouseArea {
                    objectName: "forgotArea"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: loginView.navigateToResetPassword(loginView.phoneMode ? "phone" : "email")
                    Accessible.role: Accessible.Link
                    Accessible.name: forgotLink.text
                    Accessible.onPressAction: loginView.navigateToResetPassword(loginView.phoneMode ? "phone" : "email")
                }
            }
        }

        MessageBanner {
            id: errorBanner
            objectName: "errorBanner"
            view: loginView
            labelName: "errorText"
        }

        PrimaryButton {
            id: loginButton
            objectName: "loginButton"
            view: loginView
            idleText: Translations.t("login")
            busyText: Translations.t("logging_in")
            enabled: !auth.isLoading && passwordField.text !== ""
                     && (loginView.phoneMode ? loginView.validChinaPhone(loginView.phoneField.text)
                                             : emailField.text !== "")
            onClicked: loginView.submitLogin()
        }

        Divider {
            view: loginView
        }

        LinkButton {
            id: switchLoginMethodButton
            objectName: "switchLoginMethodButton"
            view: loginView
            text: Translations.t(loginView.phoneMode ? "login_with_email" : "login_with_phone")
            onClicked: loginView.switchLoginMode(loginView.phoneMode ? "email" : "phone")
        }

        LinkButton {
            id: registerLinkButton
            objectName: "registerLinkButton"
            view: loginView
            text: Translations.t("no_account")
            onClicked: loginView.navigateToRegister()
        }

        Item {
            objectName: "bottomFiller"
            Layout.fillHeight: true
        }
    }

    // Form controls shared by the three authentication views (LoginView.PrimaryButton and
    // so on). Each reads the colour and size roles of the view passed as `view`.
    // The card centred on the page, its scroll area and the form column, which begins with
    // the spacer and the network notice; the view appends its own items to the column.
    component AuthFrame: Item {
        id: frame

        required property Item view
        property int minimumCardHeight: 560
        property string scrollName
        property string formName
        readonly property alias card: shellCard
        readonly property alias scroll: scrollArea
        readonly property alias form: formColumn
        default property alias content: formColumn.data

        readonly property int inset: view.isMobile ? 16 : 24

        anchors.fill: parent

        Rectangle {
            id: shellCard
            objectName: "shell"
            anchors.centerIn: parent
            width: frame.width
            height: {
                const available = frame.height - (frame.view.isMobile ? 24 : 64)
                const desired = Math.max(frame.minimumCardHeight, formColumn.implicitHeight + 2 * frame.inset)
                return Math.max(0, Math.min(available, desired))
            }
            radius: frame.view.isMobile ? 28 : 34
            color: frame.view.shellColor

            Flickable {
                id: scrollArea
                objectName: frame.scrollName
                anchors.fill: parent
                anchors.margins: frame.inset
                clip: true
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragOverBounds
                contentWidth: width
                contentHeight: formColumn.height

                ColumnLayout {
                    id: formColumn
                    objectName: frame.formName
                    width: scrollArea.width
                    height: Math.max(scrollArea.height, implicitHeight)
                    spacing: frame.view.isMobile ? 16 : 18

                    Item {
                        objectName: "topSpacer"
                        Layout.fillWidth: true
                        Layout.fillHeight: frame.view.isMobile
                        Layout.preferredHeight: frame.view.isMobile ? 0 : 8
                    }

                    Rectangle {
                        objectName: "networkNoticeBox"
                        Layout.fillWidth: true
                        Layout.minimumHeight: implicitHeight
                        implicitHeight: networkNotice.implicitHeight + 24
                        radius: 16
                        color: Theme.hoverBackgroundColor

                        Text {
                            id: networkNotice
                            objectName: "networkNotice"
                            anchors.centerIn: parent
                            width: parent.width - 24
                            text: Translations.t("login_network_notice")
                            textFormat: Text.PlainText
                            color: frame.view.textColor
                            font.pixelSize: frame.view.labelFontSize
                            font.weight: Font.Normal
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
            }
        }
    }

    component Divider: Rectangle {
        required property Item view
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        implicitHeight: 1
        color: view.dividerColor
    }

    component FieldLabel: Text {
        required property Item view
        Layout.fillWidth: true
        color: view.textColor
        font.pixelSize: view.labelFontSize
        font.weight: Theme.bodyFontWeight
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.NoWrap
    }

    // Background of the text fields and the phone number input; it follows `field`.
    component FieldFrame: Rectangle {
        required property Item view
        required property Item field
        radius: 16
        color: field.enabled ? view.fieldFillColor : view.fieldDisabledFillColor
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? view.accentColor : view.fieldBorderColor
    }

    component AuthTextField: TextField {
        id: textField
        required property Item view
        Layout.fillWidth: true
        implicitHeight: 54
        padding: 16
        font.pixelSize: view.bodyFontSize
        color: view.textColor
        placeholderTextColor: view.placeholderColor
        selectedTextColor: Theme.authButtonTextColor
        selectionColor: view.accentColor
        enabled: !auth.isLoading
        background: FieldFrame {
            view: textField.view
            field: textField
        }
        Accessible.role: Accessible.EditableText
        Accessible.name: placeholderText
    }

    // The masked field with its eye; `revealed` belongs to the view, which flips it on
    // revealToggled() so that one flag can serve two fields.
    component PasswordField: AuthTextField {
        id: passwordInput
        property bool revealed: false
        signal revealToggled()

        rightPadding: 48
        echoMode: revealed ? TextInput.Normal : TextInput.Password
        // A password edit reports no accessible name, so its purpose goes in the description.
        Accessible.passwordEdit: !revealed
        Accessible.description: placeholderText

        AppIcon {
            objectName: "visibilityIcon"
            width: 18
            height: 18
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            source: passwordInput.revealed ? "qrc:/icons/eye.svg" : "qrc:/icons/eye-off.svg"
            tint: passwordInput.view.placeholderColor
        }

        MouseArea {
            objectName: "visibilityToggle"
            width: 32
            height: 32
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            enabled: passwordInput.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: passwordInput.revealToggled()
            Accessible.role: Accessible.Button
            Accessible.name: Translations.t(passwordInput.revealed ? "hide_password" : "show_password")
            Accessible.onPressAction: if (enabled) passwordInput.revealToggled()
        }
    }

    // "+86" prefix, a divider and the digits of a mainland China mobile number.
    component PhoneInput: Item {
        id: phoneBox
        required property Item view
        property string prefix
        property alias placeholderText: digits.placeholderText
        readonly property alias field: digits
        signal textEdited()

        Layout.fillWidth: true
        implicitHeight: 54

        FieldFrame {
            objectName: "phoneFrame"
            anchors.fill: parent
            view: phoneBox.view
            field: digits
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            Text {
                objectName: "phonePrefix"
                Layout.alignment: Qt.AlignVCenter
                text: phoneBox.prefix
                textFormat: Text.PlainText
                color: phoneBox.view.textColor
                font.pixelSize: phoneBox.view.bodyFontSize
                font.weight: Theme.bodyFontWeight
            }

            Rectangle {
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 1
                Layout.preferredHeight: Math.max(0, phoneBox.height - 28)
                color: phoneBox.view.dividerColor
            }

            AuthTextField {
                id: digits
                objectName: "phoneField"
                view: phoneBox.view
                background: null
                leftPadding: 0
                rightPadding: 0
                topPadding: 16
                bottomPadding: 16
                inputMethodHints: Qt.ImhDigitsOnly
                maximumLength: 11
                validator: RegularExpressionValidator { regularExpression: /^[0-9]*$/ }
                onTextEdited: phoneBox.textEdited()
            }
        }
    }

    component PrimaryButton: Button {
        id: action
        required property Item view
        property string idleText
        property string busyText
        readonly property bool busy: auth.isLoading

        text: busy ? busyText : idleText
        Layout.fillWidth: true
        Layout.preferredHeight: 56
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: text

        HoverHandler {
            cursorShape: action.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }

        background: Rectangle {
            radius: 18
            color: !action.enabled ? action.view.disabledButtonColor
                 : action.down ? action.view.accentPressedColor
                 : action.hovered ? action.view.accentHoverColor
                 : action.view.accentColor
        }

        contentItem: RowLayout {
            spacing: 10

            BusyIndicator {
                objectName: "busyIndicator"
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                Layout.alignment: Qt.AlignVCenter
                visible: action.busy
                running: action.busy
                // The Basic style insets its drawing by 6 px and draws in palette.dark, which
                // would leave a 6 px speck that vanishes on the disabled fill.
                padding: 0
                palette.dark: action.view.buttonTextColor
            }

            Text {
                objectName: "buttonLabel"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: action.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: action.view.buttonTextColor
                font.pixelSize: 16
                font.weight: Theme.emphasisFontWeight
            }
        }
    }

    component LinkButton: Button {
        id: link
        required property Item view
        property color mutedColor: Theme.mutedTextColor

        Layout.fillWidth: true
        Layout.preferredHeight: 40
        padding: 0
        hoverEnabled: true
        enabled: !auth.isLoading
        Accessible.role: Accessible.Button
        Accessible.name: text

        HoverHandler {
            cursorShape: link.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }

        background: Rectangle {
            radius: 14
            color: link.pressed || link.hovered ? Theme.hoverBackgroundColor : "transparent"
        }

        contentItem: Text {
            objectName: "linkLabel"
            text: link.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            color: link.enabled ? link.view.accentDarkColor : link.mutedColor
            font.pixelSize: link.view.labelFontSize
            font.weight: Theme.bodyFontWeight
        }
    }

    // Error banner, or with `success` set the success banner. Its text is always plain:
    // failure texts come from the backend.
    component MessageBanner: Rectangle {
        id: banner
        required property Item view
        property bool success: false
        property string labelName
        property alias text: bannerText.text
        readonly property alias label: bannerText

        Layout.fillWidth: true
        visible: bannerText.text.length > 0
        implicitHeight: bannerText.implicitHeight + 22
        radius: 16
        color: success ? view.successBackgroundColor : view.errorBackgroundColor
        border.width: 1
        border.color: success ? view.successBorderColor : view.errorBorderColor

        Text {
            id: bannerText
            objectName: banner.labelName
            anchors.fill: parent
            anchors.margins: 11
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            color: banner.success ? banner.view.successTextColor : banner.view.errorTextColor
        }
    }

    component ChecklistRow: RowLayout {
        id: row
        required property Item view
        property bool met: false
        property string label

        Layout.fillWidth: true
        spacing: 8

        Text {
            objectName: "requirementMark"
            Layout.alignment: Qt.AlignVCenter
            text: row.met ? "\u2713" : "\u25cb"
            color: row.met ? row.view.accentDarkColor : row.view.mutedTextColor
            font.pixelSize: 13
            font.weight: Theme.emphasisFontWeight
        }

        Text {
            objectName: "requirementText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: row.label
            color: row.met ? row.view.textColor : row.view.mutedTextColor
            font.pixelSize: row.view.metaFontSize
            font.weight: Theme.bodyFontWeight
            wrapMode: Text.WordWrap
        }
    }

    // The password rules as the user types; `view` is the registration or reset view.
    component PasswordChecklist: ColumnLayout {
        id: checklist
        required property Item view

        Layout.fillWidth: true
        Layout.leftMargin: 2
        Layout.topMargin: 2
        Layout.bottomMargin: 4
        spacing: 5

        ChecklistRow {
            objectName: "requirementLength"
            view: checklist.view
            met: checklist.view.passwordLengthValid()
            label: Translations.t("password_requirement_length")
                .arg(checklist.view.minPasswordLength).arg(checklist.view.maxPasswordLength)
        }
        ChecklistRow {
            objectName: "requirementLetter"
            view: checklist.view
            met: checklist.view.passwordHasLetter()
            label: Translations.t("password_requirement_letter")
        }
        ChecklistRow {
            objectName: "requirementNumber"
            view: checklist.view
            met: checklist.view.passwordHasNumber()
            label: Translations.t("password_requirement_number")
        }
    }

    // "Resend in %1s" while the cooldown runs, then "Resend Code" and clickable.
    component ResendLink: Text {
        id: resend
        required property Item view
        required property int cooldown
        readonly property bool active: cooldown === 0 && !auth.isLoading
        signal activated()

        Layout.alignment: Qt.AlignRight
        text: cooldown > 0 ? Translations.t("resend_in").arg(cooldown) : Translations.t("resend_code")
        color: active ? view.accentDarkColor : view.mutedTextColor
        font.pixelSize: view.labelFontSize
        font.weight: Theme.bodyFontWeight

        MouseArea {
            objectName: "resendArea"
            anchors.fill: parent
            enabled: resend.active
            cursorShape: resend.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: resend.activated()
            Accessible.role: Accessible.Link
            Accessible.name: resend.text
            Accessible.onPressAction: if (resend.active) resend.activated()
        }
    }

    // The three steps of the registration and reset views. `view` is that view: the steps
    // read its mode, pending contact, cooldown and password rules, and report user edits
    // through its clearErrors().
    component ContactStep: ColumnLayout {
        id: contact
        required property Item view
        property string phonePrefix
        readonly property alias emailField: emailInput
        readonly property TextField phoneField: phoneBox.field
        signal sendRequested()

        Layout.fillWidth: true
        spacing: 8

        FieldLabel {
            view: contact.view
            text: Translations.t(contact.view.phoneMode ? "phone_number" : "email")
        }

        AuthTextField {
            id: emailInput
            objectName: "emailField"
            view: contact.view
            visible: !contact.view.phoneMode
            placeholderText: Translations.t("email")
            inputMethodHints: Qt.ImhEmailCharactersOnly
            onTextEdited: contact.view.clearErrors()
        }

        PhoneInput {
            id: phoneBox
            objectName: "phoneInput"
            view: contact.view
            visible: contact.view.phoneMode
            prefix: contact.phonePrefix
            placeholderText: Translations.t("phone_number")
            onTextEdited: contact.view.clearErrors()
        }

        PrimaryButton {
            objectName: "sendCodeButton"
            view: contact.view
            Layout.topMargin: contact.view.isMobile ? 8 : 10
            idleText: Translations.t("send_verification_code")
            busyText: Translations.t("sending")
            enabled: !auth.isLoading && (contact.view.phoneMode ? contact.view.validChinaPhone(phoneBox.field.text)
                                                                : emailInput.text !== "")
            onClicked: contact.sendRequested()
        }
    }

    component CodeStep: ColumnLayout {
        id: codeStep
        required property Item view
        readonly property alias codeField: codeInput
        signal resendRequested()
        signal verifyRequested()

        Layout.fillWidth: true
        spacing: 14

        Text {
            objectName: "codePrompt"
            Layout.fillWidth: true
            text: Translations.t("enter_code_sent_to") + " " + codeStep.view.pendingContactLabel()
            textFormat: Text.PlainText
            color: codeStep.view.mutedTextColor
            font.pixelSize: codeStep.view.labelFontSize
            font.weight: Font.Normal
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }

        AuthTextField {
            id: codeInput
            objectName: "codeField"
            view: codeStep.view
            placeholderText: Translations.t("verification_code")
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 6
            onTextEdited: codeStep.view.clearErrors()
            onAccepted: {
                if (verifyButton.enabled)
                    verifyButton.clicked()
            }
        }

        ResendLink {
            objectName: "resendLink"
            view: codeStep.view
            cooldown: codeStep.view.resendCooldown
            onActivated: codeStep.resendRequested()
        }

        PrimaryButton {
            id: verifyButton
            objectName: "verifyButton"
            view: codeStep.view
            idleText: Translations.t("confirm")
            busyText: Translations.t("verifying")
            enabled: !auth.isLoading && codeInput.text !== ""
            onClicked: codeStep.verifyRequested()
        }
    }

    // Password, checklist and confirmation; items the view adds (the invite code) stand
    // between the confirmation and the mismatch banner.
    component PasswordStep: ColumnLayout {
        id: passwordStep
        required property Item view
        property string passwordLabel
        property string submitName
        property string submitText
        property string submitBusyText
        readonly property alias passwordField: passwordInput
        readonly property alias confirmPasswordField: confirmInput
        default property alias extraItems: extraColumn.data
        signal submitRequested()

        Layout.fillWidth: true
        spacing: 8

        FieldLabel {
            view: passwordStep.view
            text: passwordStep.passwordLabel
        }

        PasswordField {
            id: passwordInput
            objectName: "passwordField"
            view: passwordStep.view
            placeholderText: passwordStep.passwordLabel
            maximumLength: passwordStep.view.maxPasswordLength
            validator: RegularExpressionValidator { regularExpression: AuthValidation.passwordFilterPattern }
            revealed: passwordStep.view.passwordsVisible
            onRevealToggled: passwordStep.view.passwordsVisible = !passwordStep.view.passwordsVisible
            onTextEdited: passwordStep.view.clearErrors()
        }

        PasswordChecklist {
            objectName: "passwordChecklist"
            view: passwordStep.view
        }

        FieldLabel {
            view: passwordStep.view
            text: Translations.t("confirm_password")
        }

        PasswordField {
            id: confirmInput
            objectName: "confirmPasswordField"
            view: passwordStep.view
            placeholderText: Translations.t("confirm_password")
            maximumLength: passwordStep.view.maxPasswordLength
            validator: RegularExpressionValidator { regularExpression: AuthValidation.passwordFilterPattern }
            revealed: passwordStep.view.passwordsVisible
            onRevealToggled: passwordStep.view.passwordsVisible = !passwordStep.view.passwordsVisible
            onTextEdited: passwordStep.view.clearErrors()
            onAccepted: {
                if (submitButton.enabled)
                    submitButton.clicked()
            }
        }

        ColumnLayout {
            id: extraColumn
            Layout.fillWidth: true
            spacing: 8
            visible: children.length > 0
        }

        MessageBanner {
            objectName: "passwordMatchBanner"
            view: passwordStep.view
            labelName: "passwordMatchError"
            text: Translations.t("passwords_no_match")
            visible: confirmInput.text !== "" && confirmInput.text !== passwordInput.text
        }

        PrimaryButton {
            id: submitButton
            objectName: passwordStep.submitName
            view: passwordStep.view
            Layout.topMargin: passwordStep.view.isMobile ? 8 : 10
            idleText: passwordStep.submitText
            busyText: passwordStep.submitBusyText
            enabled: !auth.isLoading && passwordStep.view.passwordMeetsRequirements()
                     && passwordInput.text === confirmInput.text
            onClicked: passwordStep.submitRequested()
        }
    }
}
