#include "keyboardfocus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

KeyboardFocus::KeyboardFocus(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    // Only what reaches a window counts: the same event is seen once more on
    // its way to the item.
    switch (event->type()) {
    case QEvent::KeyPress:
        if (qobject_cast<QWindow *>(watched))
            setVisible(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (qobject_cast<QWindow *>(watched))
            setVisible(false);
        break;
    default:
        break;
    }
    return false;
}

void KeyboardFocus::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}
