/*
 * Shows an alert as a blocking, always-on-top warning box and returns the index of the button that
 * was pressed.
 */
#include "messageboxalerts.h"

#include <QMessageBox>
#include <QPushButton>

int MessageBoxAlerts::runModal(const AlertRequest &alert)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tavlo"), alert.messageText);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(alert.informativeText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // An alert with no buttons gets a single OK button.
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    QList<QAbstractButton *> buttons;
    for (const QString &title : titles) {
        // Cancel gets the reject role only alongside other buttons; if it is the box's only
        // button, it stays an accept button.
        const bool cancel = title == QLatin1String("Cancel") && titles.size() > 1;
        buttons.append(box.addButton(title, cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    // The first button is the default one, pressed by Enter.
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    box.exec();
    const int chosen = int(buttons.indexOf(box.clickedButton()));
    // Closing the box any other way counts as its last button.
    return chosen >= 0 ? chosen : int(buttons.size()) - 1;
}
