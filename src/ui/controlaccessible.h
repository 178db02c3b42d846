#pragma once

#include <QAccessibleObject>

class QQuickItem;

// What screen readers learn about one of the panel's buttons (Clickable.qml).
// Qt Quick 6.4 reports a disabled item as enabled and focusable, and lists
// Press and Toggle for every button that handles both; this answers from the
// button itself: its role, name and description as its Accessible attachment
// has them, disabled while it is, and only the actions it has.
class ControlAccessible : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit ControlAccessible(QQuickItem *item);

    // Once, before the panel is built: every Clickable answers through this.
    static void install();

    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text type) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QQuickItem *item() const;
    // Qt's QQuickAccessibleAttached of the item: what QML set through Accessible.
    QVariant attached(const char *name) const;
    bool toggles() const;
};
