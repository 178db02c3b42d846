import QtQuick
import Tavlo

// The input device's hardware mute.
GlassCard {
    id: card

    required property InputMuteManager inputMute

    objectName: "muteCard"
    Accessible.name: "Input Mute"

    Column {
        width: parent.width
        spacing: 6

        DeskButton {
            objectName: "muteButton"
            symbol: card.inputMute.isMuted ? "mic.slash.fill" : "mic.fill"
            title: card.inputMute.isMuted ? "Input Muted" : "Mute Input Device"
            on: card.inputMute.isMuted
            enabled: card.inputMute.isSupported
            opacity: card.inputMute.isSupported ? 1.0 : 0.5
            description: muteExplanation.text
            onClicked: card.inputMute.setMuted(!card.inputMute.isMuted)
        }
        Text {
            id: muteExplanation
            objectName: "muteExplanation"
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.inputMute.isSupported ? "Mutes the active input at the hardware level."
                                             : "This input can't be muted at the hardware level."
            font.pixelSize: 9
            color: Style.faded(Style.white, 0.5)
        }
    }
}
