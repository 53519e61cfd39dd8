import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    objectName: "root"
    visible: true
    width: 400
    height: 900
    title: typeof appInfo !== "undefined" && appInfo ? appInfo.name : "Qumo VPN"
}
