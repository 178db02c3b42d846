#include "controlaccessible.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// QML gives a type made in a .qml file a class name of its own: Clickable
// and any instance of it that declares more properties are named after it.
bool isClickable(const QString &className)
{
    return className.startsWith(QLatin1String("Clickable_QML"));
}

QAccessibleInterface *clickableFactory(const QString &className, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !isClickable(className))
        return nullptr;
    return new ControlAccessible(item);
}

} // namespace

ControlAccessible::ControlAccessible(QQuickItem *item) : QAccessibleObject(item)
{
    // Qt Quick tells screen readers of a change of state only for the states
    // QML sets; disabled is not one of them.
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        QAccessible::State changed;
        changed.disabled = true;
        changed.focusable = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
}

void ControlAccessible::install()
{
    // Tried before Qt Quick's own factory, which was installed when its
    // library was loaded.
    static const bool installed = [] {
        QAccessible::installFactory(clickableFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QQuickItem *ControlAccessible::item() const
{
    return static_cast<QQuickItem *>(object());
}

QVariant ControlAccessible::attached(const char *name) const
{
    if (!item())
        return {};
    for (QObject *child : item()->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property(name);
    }
    return {};
}

bool ControlAccessible::toggles() const
{
    const QAccessible::Role r = role();
    return r == QAccessible::CheckBox || r == QAccessible::RadioButton;
}

QWindow *ControlAccessible::window() const
{
    return item() ? item()->window() : nullptr;
}

QAccessibleInterface *ControlAccessible::parent() const
{
    QQuickItem *self = item();
    if (!self)
        return nullptr;
    QQuickWindow *window = self->window();
    // The nearest ancestor that screen readers see, as Qt Quick's own items
    // count it: it lists this item among its children.
    for (QQuickItem *up = self->parentItem(); up; up = up->parentItem()) {
        if (window && up == window->contentItem())
            break;
        if (QAccessibleInterface *found = QAccessible::queryAccessibleInterface(up))
            return found;
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QString ControlAccessible::text(QAccessible::Text type) const
{
    switch (type) {
    case QAccessible::Name:
        return attached("name").toString();
    case QAccessible::Description:
        return attached("description").toString();
    default:
        return {};
    }
}

QRect ControlAccessible::rect() const
{
    QQuickItem *self = item();
    if (!self || !self->window())
        return {};
    const QRectF scene = self->mapRectToScene(self->boundingRect());
    return {self->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
}

QAccessible::Role ControlAccessible::role() const
{
    const QVariant value = attached("role");
    return value.isValid() ? QAccessible::Role(value.toInt()) : QAccessible::Button;
}

QAccessible::State ControlAccessible::state() const
{
    QAccessible::State state;
    QQuickItem *self = item();
    if (!self)
        return state;
    const QWindow *window = self->window();
    state.invisible = !window || !window->isVisible() || !self->isVisible() || qFuzzyIsNull(self->opacity());
    // Scrolled out of its view, or outside the window.
    QRectF shown = self->mapRectToScene(self->boundingRect());
    for (QQuickItem *up = self->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            shown &= up->mapRectToScene(up->boundingRect());
    }
    if (window)
        shown &= QRectF(QPointF(), window->size());
    state.offscreen = shown.isEmpty();
    state.disabled = !self->isEnabled();
    state.focusable = self->activeFocusOnTab() && self->isEnabled();
    state.focused = self->hasActiveFocus();
    state.checkable = attached("checkable").toBool();
    state.checked = attached("checked").toBool();
    state.selectable = attached("selectable").toBool();
    state.selected = attached("selected").toBool();
    return state;
}

void *ControlAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return QAccessibleObject::interface_cast(type);
}

QStringList ControlAccessible::actionNames() const
{
    QStringList names;
    if (toggles())
        names << toggleAction();
    names << pressAction();
    if (state().focusable)
        names << setFocusAction();
    return names;
}

void ControlAccessible::doAction(const QString &name)
{
    QQuickItem *self = item();
    if (!self || !self->isEnabled())
        return;
    if (name == pressAction() || (name == toggleAction() && toggles()))
        QMetaObject::invokeMethod(self, "activated");
    else if (name == setFocusAction() && self->activeFocusOnTab())
        self->forceActiveFocus(Qt::OtherFocusReason);
}
