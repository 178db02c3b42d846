import QtQuick
import Tavlo

// The battery's charge and figures.
GlassCard {
    id: card

    required property BatteryManager battery

    objectName: "batteryCard"
    Accessible.name: "Battery"

    Column {
        id: batteryColumn

        readonly property var snapshot: card.battery.snapshot

        width: parent.width
        spacing: 8

        Item {
            width: parent.width
            implicitHeight: Math.max(batteryTitle.implicitHeight, chargeText.implicitHeight)

            SectionTitle {
                id: batteryTitle
                objectName: "batteryTitle"
                anchors.verticalCenter: parent.verticalCenter
                title: "Battery"
                symbol: batteryColumn.snapshot.isCharging ? "battery.100.bolt" : "battery.75"
            }
            InfoText {
                id: chargeText
                objectName: "chargeText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: DeskFormat.charge(batteryColumn.snapshot)
                visible: text.length > 0
                font.pixelSize: 9
                font.weight: Font.DemiBold
                color: batteryColumn.snapshot.isCharging ? Style.blue : Style.faded(Style.white, 0.5)
            }
        }
        Column {
            objectName: "batteryFigures"
            visible: batteryColumn.snapshot.isPresent
            width: parent.width
            spacing: 8

            Row {
                width: parent.width
                spacing: 8
                BatteryStat {
                    objectName: "statHealth"
                    width: (parent.width - 8) / 2
                    label: "Health"
                    value: DeskFormat.health(batteryColumn.snapshot)
                }
                BatteryStat {
                    objectName: "statCycles"
                    width: (parent.width - 8) / 2
                    label: "Cycles"
                    value: DeskFormat.cycles(batteryColumn.snapshot)
                }
            }
            Row {
                width: parent.width
                spacing: 8
                BatteryStat {
                    objectName: "statPower"
                    width: (parent.width - 8) / 2
                    label: "Power"
                    value: DeskFormat.power(batteryColumn.snapshot)
                }
                BatteryStat {
                    objectName: "statTemp"
                    width: (parent.width - 8) / 2
                    label: "Temp"
                    value: DeskFormat.temperature(batteryColumn.snapshot)
                }
            }
        }
        InfoText {
            objectName: "noBattery"
            visible: !batteryColumn.snapshot.isPresent
            text: "No battery detected"
            font.pixelSize: 11
            color: Style.faded(Style.white, 0.5)
        }
    }
}
