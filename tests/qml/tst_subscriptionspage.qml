import QtQuick
import QtTest
import appclient

// The home page's state and connect flow against the fakes: which subscription is displayed,
// the connect flow with its queued switch, clean-up retry, tunnel mode and privilege branches.
SubscriptionsPageTestCase {
    id: testCase
    name: "SubscriptionsPage"

    // Displayed subscription

    function test_displayedSubscription_data() {
        return [
            { tag: "disconnected: first of the list", list: ["A", "B"], url: "", id: "", index: 0, shown: "11" },
            { tag: "connected to the first", list: ["A", "B"], url: "https://sub.example/a", id: "11", index: 0, shown: "11" },
            { tag: "connected to the second", list: ["A", "B"], url: "https://sub.example/b", id: "22", index: 1, shown: "22" },
            { tag: "new token, same id", list: ["A", "B"], url: "https://sub.example/b-old", id: "22", index: 1, shown: "22" },
            { tag: "no id: matched by URL", list: ["A", "B"], url: "https://sub.example/b", id: "", index: 1, shown: "22" },
            { tag: "connected elsewhere: first of the list", list: ["A", "B"], url: "https://sub.example/z", id: "99", index: 0, shown: "11" },
            { tag: "nothing listed", list: [], url: "", id: "", index: -1, shown: undefined }
        ]
    }

    function test_displayedSubscription(data) {
        subscribeHandler.subscriptions = data.list.map(name => name === "A" ? subA : subB)
        const page = createPage()
        if (data.url !== "")
            connectTo(data.url, data.id)
        compare(page.displaySubscriptionIndex(), data.index)
        compare(page.displaySubscriptionData().id_string, data.shown)
        compare(page.hasDisplaySubscription, data.list.length > 0)
        compare(find(page, "emptyStateFlickable").visible, data.list.length === 0)
        compare(find(page, "subscriptionCardsList").visible, data.list.length > 0)
    }

    function test_matchingPrefersTheId() {
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        verify(page.subscriptionMatchesConnected("https://sub.example/other", "11"), "same id, new URL")
        verify(!page.subscriptionMatchesConnected("https://sub.example/a", "22"), "another id never matches by URL")
        verify(page.subscriptionMatchesConnected("https://sub.example/a", ""), "without an id the URL decides")
        service.connectedSubscriptionIdString = ""
        verify(page.subscriptionMatchesConnected("https://sub.example/a", "22"), "connection without an id: URL")
        service.isConnected = false
        verify(!page.subscriptionMatchesConnected("https://sub.example/a", "11"))
        compare(page.subscriptionIndexForIdentity("", ""), -1)
        compare(page.subscriptionIndexForIdentity("https://sub.example/b", "11"), 0, "a given id is the only criterion")
    }

    function test_snapshotKeepsTheConnectedSubscription() {
        const page = createPage()
        connectTo("https://sub.example/b", "22")
        compare(page.connectedSubscriptionSnapshot.id_string, "22")
        subscribeHandler.subscriptions = [subA]
        compare(page.displaySubscriptionIndex(), -1, "the snapshot is shown")
        compare(page.displaySubscriptionData().name, "Plan B")
        subscribeHandler.subscriptions = []
        verify(page.hasDisplaySubscription, "the card stays while the connection lasts")
        service.isConnected = false
        service.connectedSubscription = ""
        service.isConnectedChanged()
        compare(Object.keys(page.connectedSubscriptionSnapshot).length, 0)
        verify(!page.hasDisplaySubscription)
        verify(find(page, "emptyStateFlickable").visible)
    }

    function test_revisionFollowsListChanges() {
        const page = createPage()
        const before = page.subscriptionDataRevision
        subscribeHandler.subscriptions = [subB]
        compare(page.subscriptionDataRevision, before + 1)
    }

    // Connect flow

    function test_connectFlow_data() {
        return [
            { tag: "tunnel off", tun: false, privileged: false, password: false, result: false, grants: false,
              calls: ["clearPendingConnection", "tunEnabled:false", "selectSubscription:https://sub.example/a", "ToggleConnection"], messages: [] },
            { tag: "tunnel on, elevated", tun: true, privileged: true, password: false, result: false, grants: false,
              calls: ["clearPendingConnection", "tunEnabled:true", "selectSubscription:https://sub.example/a", "ToggleConnection"], messages: [] },
            { tag: "system prompt refused", tun: true, privileged: false, password: false, result: false, grants: false,
              calls: ["preparePendingConnection:https://sub.example/a||manual", "requestPrivileges", "clearPendingConnection"],
              messages: ["admin_privileges_required|elevation_failed_message"] },
            { tag: "rights granted in place", tun: true, privileged: false, password: false, result: true, grants: true,
              calls: ["preparePendingConnection:https://sub.example/a||manual", "requestPrivileges", "clearPendingConnection",
                      "tunEnabled:true", "selectSubscription:https://sub.example/a",
                      "ToggleConnection"], messages: [] },
            { tag: "elevated instance takes over", tun: true, privileged: false, password: false, result: true, grants: false,
              calls: ["preparePendingConnection:https://sub.example/a||manual", "requestPrivileges"], messages: [] }
        ]
    }

    function test_connectFlow(data) {
        appConfig.tunEnabled = data.tun
        service.hasPrivileges = data.privileged
        service.privilegeResult = data.result
        service.privilegeGrants = data.grants
        const page = createPage()
        service.calls = []
        verify(page.startOrQueueSubscriptionConnection("https://sub.example/a"))
        compare(service.calls, data.calls)
        compare(page.messages.map(function (entry) {
            const parts = entry.split("|")
            return (parts[0] === Translations.t("admin_privileges_required") ? "admin_privileges_required" : parts[0]) + "|"
                + (parts[1] === Translations.t("elevation_failed_message") ? "elevation_failed_message" : parts[1])
        }), data.messages)
        const handedOver = data.result && !data.grants
        compare(page.pendingConnectSubscriptionUrl, handedOver ? "https://sub.example/a" : "")
        compare(page.pendingConnectSubscriptionId, handedOver ? "11" : "")
    }

    function test_connectRefusals_data() {
        return [
            { tag: "signed out", setup: () => { auth.isLoggedIn = false }, result: false },
            { tag: "transition", setup: () => { service.connectionTransitionActive = true }, result: false },
            { tag: "empty URL", url: "", result: false }
        ]
    }

    function test_connectRefusals(data) {
        const page = createPage()
        if (data.setup)
            data.setup()
        service.calls = []
        compare(page.startOrQueueSubscriptionConnection(data.url === undefined ? "https://sub.example/a" : data.url), data.result)
        compare(service.calls, [])
    }

    function test_usabilityIssues_data() {
        return [
            { tag: "expired", issue: "subscription_expired", shown: "subscription_expired" },
            { tag: "changed", issue: "subscription_changed", shown: "subscription_changed" },
            { tag: "unavailable", issue: "subscription_unavailable", shown: "subscription_unavailable" },
            { tag: "verify failed", issue: "subscription_verify_failed", shown: "subscription_verify_failed" },
            { tag: "unknown code", issue: "something_else", shown: "subscription_verify_failed" },
            { tag: "no traffic", issue: "no_remaining_traffic", shown: "" }
        ]
    }

    function test_usabilityIssues(data) {
        subscribeHandler.issues = { "https://sub.example/a": data.issue }
        const page = createPage()
        service.calls = []
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        verify(service.calls.indexOf("ToggleConnection") < 0, "nothing connects")
        verify(service.calls.indexOf("selectSubscription:https://sub.example/a") < 0)
        if (data.shown === "") {
            compare(page.messages, [])
            tryVerify(() => find(page, "noRemainingTrafficDialog").opened)
        } else {
            compare(page.messages, [message(data.shown)])
        }
    }

    function test_selectionRefusedShowsNoRoute() {
        service.selectResult = false
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        compare(page.messages, [message("no_available_route")])
        verify(service.calls.indexOf("ToggleConnection") < 0)
    }

    function test_tunnelModeRejected() {
        appConfig.tunEnabled = true
        service.refuseTunChange = true
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        compare(service.failurePopups, ["connect_preparation:tunnel_mode_rejected"])
        compare(page.messages, [message("vpn_connection_failed")])
        verify(service.calls.indexOf("ToggleConnection") < 0, "never starts in the old mode")
    }

    function test_cleanupRetryQueuesTheSubscription() {
        service.connectionCleanupRequired = true
        const page = createPage()
        verify(page.startOrQueueSubscriptionConnection("https://sub.example/b"))
        compare(service.disconnectSources, ["cleanup_retry"])
        compare(page.pendingSubscriptionSwitchUrl, "https://sub.example/b")
        compare(page.pendingSubscriptionSwitchId, "22")
        // The retry fails again: the switch stays queued, and the next press replaces it.
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionFailed("vpn_disconnect_failed")
        compare(page.pendingSubscriptionSwitchUrl, "https://sub.example/b")
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        compare(page.pendingSubscriptionSwitchId, "11")
        // Clean-up succeeds: the queued subscription connects.
        service.calls = []
        service.connectionCleanupRequired = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionTransitionChanged()
        tryVerify(() => service.calls.indexOf("ToggleConnection") >= 0)
        verify(service.calls.indexOf("selectSubscription:https://sub.example/a") >= 0)
        compare(page.pendingSubscriptionSwitchUrl, "")
    }

    function test_switchConnectsOnTheNextTurn() {
        service.disconnectCompletesInCall = true
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        service.calls = []
        verify(page.startOrQueueSubscriptionConnection("https://sub.example/b"))
        compare(service.calls[0], "forceDisconnect:subscription_switch")
        tryVerify(() => service.calls.indexOf("ToggleConnection") >= 0, 1000, "connects without a further signal")
        compare(service.calls.filter(call => call === "ToggleConnection").length, 1, "exactly once")
        verify(service.calls.indexOf("selectSubscription:https://sub.example/b") >= 0)
    }

    function test_switchFollowsTheIdToANewUrl() {
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        page.startOrQueueSubscriptionConnection("https://sub.example/b")
        compare(service.disconnectSources, ["subscription_switch"])
        verify(service.isDisconnecting)
        // A second press during the teardown is ignored.
        verify(!page.startOrQueueSubscriptionConnection("https://sub.example/a"))
        // A refresh hands subscription 22 a new token.
        subscribeHandler.subscriptions = [subA, Object.assign({}, subB, { url: "https://sub.example/b2" })]
        service.calls = []
        service.isConnected = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionTransitionChanged()
        service.isConnectedChanged()
        tryVerify(() => service.calls.indexOf("ToggleConnection") >= 0)
        verify(service.calls.indexOf("selectSubscription:https://sub.example/b2") >= 0, JSON.stringify(service.calls))
    }

    function test_switchToAVanishedIdShowsVerifyFailed() {
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        page.startOrQueueSubscriptionConnection("https://sub.example/b")
        subscribeHandler.subscriptions = [subA]
        service.calls = []
        service.isConnected = false
        service.isDisconnecting = false
        service.connectionTransitionActive = false
        service.connectionTransitionChanged()
        tryCompare(page, "pendingSubscriptionSwitchUrl", "")
        wait(0)
        compare(page.messages, [message("subscription_verify_failed")])
        compare(service.calls.indexOf("ToggleConnection"), -1)
    }

    function test_failedStartDropsTheQueuedSwitch() {
        const page = createPage()
        connectTo("https://sub.example/a", "11")
        page.startOrQueueSubscriptionConnection("https://sub.example/b")
        service.connectionFailed("Failed to start VPN")
        compare(page.pendingSubscriptionSwitchUrl, "")
        page.queuePendingSubscriptionSwitch("https://sub.example/b")
        page.cancelPendingSubscriptionSwitch()
        compare(page.pendingSubscriptionSwitchId, "")
    }

    function test_passwordPrompt() {
        appConfig.tunEnabled = true
        service.hasPrivileges = false
        service.requiresPasswordInput = true
        service.privilegeResult = true
        service.privilegeGrants = true
        service.correctPassword = "right"
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        const dialog = find(page, "elevationDialog")
        tryVerify(() => dialog.opened)
        compare(service.calls.indexOf("requestPrivileges"), -1, "the prompt asks first")
        verify(page.pendingConnectAction !== null)
        const field = find(dialog.contentItem, "passwordField")
        const submit = find(dialog.contentItem, "elevationSubmitButton")
        verify(!submit.enabled, "nothing typed")

        field.text = "wrong"
        submit.clicked()
        compare(dialog.errorMessage, Translations.t("auth_failed"))
        compare(field.text, "")
        verify(dialog.opened)
        compare(service.calls.filter(call => call.startsWith("preparePendingConnection")),
                ["preparePendingConnection:https://sub.example/a||manual"], "stored for this attempt")

        service.calls = []
        field.text = "right"
        submit.clicked()
        tryVerify(() => !dialog.visible)
        compare(service.calls, ["preparePendingConnection:https://sub.example/a||manual", "requestPrivilegesWithPassword",
                                "clearPendingConnection", "tunEnabled:true",           "selectSubscription:https://sub.example/a", "ToggleConnection"])
        compare(page.pendingConnectAction, null)
    }

    function test_passwordPromptClosedByLogout() {
        appConfig.tunEnabled = true
        service.hasPrivileges = false
        service.requiresPasswordInput = true
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        const dialog = find(page, "elevationDialog")
        tryVerify(() => dialog.opened)
        service.calls = []
        auth.isLoggedIn = false
        tryVerify(() => !dialog.visible)
        verify(service.calls.indexOf("clearPendingConnection") >= 0, "the stored record goes too")
        compare(page.pendingConnectSubscriptionUrl, "")
        compare(page.pendingConnectAction, null)
    }

    function test_passwordPromptChecksTheSubscriptionAgain() {
        appConfig.tunEnabled = true
        service.hasPrivileges = false
        service.requiresPasswordInput = true
        service.privilegeResult = true
        const page = createPage()
        page.startOrQueueSubscriptionConnection("https://sub.example/a")
        const dialog = find(page, "elevationDialog")
        tryVerify(() => dialog.opened)
        subscribeHandler.usabilityIssue = "subscription_expired"
        find(dialog.contentItem, "passwordField").text = "x"
        service.calls = []
        dialog.submit()
        tryVerify(() => !dialog.visible)
        compare(page.messages, [message("subscription_expired")])
        compare(service.calls.indexOf("requestPrivilegesWithPassword"), -1)
        verify(service.calls.indexOf("clearPendingConnection") >= 0)
    }
}
