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
// 100 of any unit above bytes).
function byteSizeText(bytes) {
    const units = ["B", "KB", "MB", "GB", "TB"]
    let value = bytes
    let unit = 0
    while (value >= 1024 && unit < units.length - 1) {
        value /= 1024
        ++unit
    }
    return value.toFixed(value >= 100 || unit === 0 ? 0 : 1) + " " + units[unit]
}
