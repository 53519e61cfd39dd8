.pragma library

// Small helpers every part shares. They read nothing but their arguments and the platform.

// A value from the backend or a C++ map as text: "" for a missing one.
function textOf(value) {
    return value === undefined || value === null ? "" : String(value)
}

// True only on Android and iOS; the desktop layouts apply everywhere else.
function isMobile() {
    return Qt.platform.os === "android" || Qt.platform.os === "ios"
}

// A non-negative byte count in binary units: "100 GB", "50.0 GB", "500 B" (one decimal below
// 100 of any unit above bytes). The backend holds counters as signed 64-bit numbers, saturated
// at 2^63 - 1 bytes, so no count is shown above that: "8.0 EB".
function byteSizeText(bytes) {
    const units = ["B", "KB", "MB", "GB", "TB", "PB", "EB"]
    let value = Math.min(Math.max(Number(bytes) || 0, 0), largestByteCount)
    let unit = 0
    while (value >= 1024 && unit < units.length - 1) {
        value /= 1024
        ++unit
    }
    return value.toFixed(value >= 100 || unit === 0 ? 0 : 1) + " " + units[unit]
}

var largestByteCount = 9223372036854775807

// The latest time a JavaScript Date holds, in milliseconds since 1970: a later one (a saturated
// 64-bit expiry) names no date that can be shown.
var latestDateMs = 8640000000000000

// Whether `item` is `ancestor` or lies inside it: where the keyboard focus is, for an item that
// is no focus scope (activeFocus tells that only for focus scopes). False for a missing one.
function isInside(item, ancestor) {
    if (!ancestor)
        return false
    for (let node = item; node; node = node.parent) {
        if (node === ancestor)
            return true
    }
    return false
}

// Moves the keyboard focus to the first control inside `box`: the next item of its Tab chain,
// when that lies inside it (a pop-up's own item fences its chain, and an item's children come
// first in its chain). Returns whether a control took it; with none the focus stays where it is.
function focusFirstControl(box, reason) {
    if (!box)
        return false
    const first = box.nextItemInFocusChain(true)
    if (!first || first === box || !isInside(first, box))
        return false
    first.forceActiveFocus(reason === undefined ? Qt.OtherFocusReason : reason)
    return true
}

// The arrow keys inside a group of radio buttons: Down and Right move the focus to the next
// choice of the group in the focus chain, Up and Left to the previous one, round the group's
// ends; Space or Enter then chooses it, as a click does. Only the focus moves, because a choice
// may act at once (a route switch, a language). A choice's group is its `radioGroup` property,
// an object the group's choices share (their section, the picker), so a group may lie among
// other controls (the route picker's automatic row, its tabs, then its routes).
// Returns whether key was an arrow, which the caller then accepts.
function moveInRadioGroup(item, key) {
    const forward = key === Qt.Key_Down || key === Qt.Key_Right
    if (!forward && key !== Qt.Key_Up && key !== Qt.Key_Left)
        return false
    const group = item.radioGroup
    if (group === undefined || group === null)
        return false
    // The focus chain is a ring: the walk comes back to item at the latest.
    let next = item
    for (let step = 0; step < 1000; ++step) {
        next = next.nextItemInFocusChain(forward)
        if (!next || next === item)
            break
        if (next.radioGroup === group && next.enabled && next.visible) {
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            break
        }
    }
    return true
}
