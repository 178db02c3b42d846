import QtQuick
import QtQuick.Layouts
import Tavlo

ColumnLayout {
    spacing: 10
}
