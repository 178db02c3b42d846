/*
 * Serves a fixed menu of three entries (the root, Open and Quit) over the com.canonical.dbusmenu
 * interface. DBusMenuAdaptor takes each bus call and asks TrayMenu, which builds layouts and
 * property maps from the entryProperties table and trims them with only. Calls about unknown ids
 * are answered with an invalid-argument error through refuse. Clicks on Open or Quit come back out
 * as the triggered signal.
 */
#include "traymenu.h"

#include <QDBusError>

namespace {

// The menu never changes, so its layout keeps one revision.
constexpr uint revision = 1;

// The property table for each entry; any other id gets an empty map, so callers test known first.
QVariantMap entryProperties(int id)
{
    switch (id) {
    case TrayMenu::Root:
        return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    case TrayMenu::Open:
        return {{QStringLiteral("label"), QStringLiteral("Open Tavlo")},
                {QStringLiteral("enabled"), true},
                {QStringLiteral("visible"), true}};
    case TrayMenu::Quit:
        return {{QStringLiteral("label"), QStringLiteral("Quit Tavlo")},
                {QStringLiteral("enabled"), true},
                {QStringLiteral("visible"), true}};
    default:
        return {};
    }
}

bool known(int id)
{
    return id == TrayMenu::Root || id == TrayMenu::Open || id == TrayMenu::Quit;
}

// An empty name list means every property; names an entry lacks are dropped without error, so
// asking for label and icon-name on Open gives only label.
QVariantMap only(const QVariantMap &all, const QStringList &names)
{
    if (names.isEmpty())
        return all;
    QVariantMap picked;
    for (const QString &name : names) {
        if (all.contains(name))
            picked.insert(name, all.value(name));
    }
    return picked;
}

} // namespace

TrayMenu::TrayMenu(const QDBusConnection &bus, QObject *parent) : BusObject(bus, parent)
{
    registerTrayDBusTypes();
    new DBusMenuAdaptor(this);
}

std::optional<MenuLayoutItem> TrayMenu::layout(int id, int depth, const QStringList &names) const
{
    if (!known(id))
        return std::nullopt;
    MenuLayoutItem item{id, only(entryProperties(id), names), {}};
    // Depth 0 gives the root alone, while -1 stays -1 so every level is filled in; depth 1 gives
    // the root and its two entries. Only the root has children, and the dereference holds because
    // Open and Quit are always known.
    if (id == Root && depth != 0) {
        for (int child : {Open, Quit})
            item.children.append(*layout(child, depth < 0 ? depth : depth - 1, names));
    }
    return item;
}

std::optional<QVariantMap> TrayMenu::properties(int id, const QStringList &names) const
{
    if (!known(id))
        return std::nullopt;
    return only(entryProperties(id), names);
}

void TrayMenu::event(int id, const QString &eventId, bool answer)
{
    // Only clicks on Open or Quit act; any other event id, or a click on the root, is ignored.
    if (eventId != QLatin1String("clicked") || (id != Open && id != Quit))
        return;
    if (answer) {
        // The reply is sent from inside the callback, after triggered has been emitted.
        answerLater([this, id](const BusCall &call) {
            emit triggered(Entry(id));
            call.reply();
        });
    } else {
        // EventGroup answers all its events itself, so here nothing is replied and only the signal
        // is emitted.
        whenOurs([this, id] { emit triggered(Entry(id)); });
    }
}

void TrayMenu::refuse(const QString &why)
{
    refuseNow(QDBusError::errorString(QDBusError::InvalidArgs), why);
}

DBusMenuAdaptor::DBusMenuAdaptor(TrayMenu *menu) : QDBusAbstractAdaptor(menu), m_menu(menu)
{
    setAutoRelaySignals(false);
}

// An id is known when properties, asked with no names, gives a map; otherwise the call being
// delivered is refused.
bool DBusMenuAdaptor::knownOrError(int id)
{
    if (m_menu->properties(id, {}))
        return true;
    m_menu->refuse(QStringLiteral("no menu entry %1").arg(id));
    return false;
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                MenuLayoutItem &layout)
{
    // 0 goes back alongside the error.
    if (!knownOrError(parentId))
        return 0;
    layout = *m_menu->layout(parentId, recursionDepth, propertyNames);
    return revision;
}

// Unknown ids are left out of the result rather than refused.
MenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    MenuItemPropertiesList result;
    for (int id : ids) {
        if (const auto properties = m_menu->properties(id, propertyNames))
            result.append({id, *properties});
    }
    return result;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name)
{
    // Both an unknown id and a name the entry lacks leave no map or an empty one, so asking for
    // icon-name on Open is refused too; the 0 goes back alongside that error.
    const auto properties = m_menu->properties(id, {name});
    if (!properties || properties->isEmpty()) {
        m_menu->refuse(QStringLiteral("no property %1 on entry %2").arg(name).arg(id));
        return QDBusVariant(QVariant(0));
    }
    return QDBusVariant(properties->value(name));
}

void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    if (knownOrError(id))
        m_menu->event(id, eventId, true);
}

// Unknown ids are listed in the result instead of being refused, and the known ones go on to event
// without a reply of their own.
QList<int> DBusMenuAdaptor::EventGroup(const MenuEventList &events)
{
    QList<int> errors;
    for (const MenuEvent &e : events) {
        if (m_menu->properties(e.id, {}))
            m_menu->event(e.id, e.eventId, false);
        else
            errors.append(e.id);
    }
    return errors;
}

bool DBusMenuAdaptor::AboutToShow(int id)
{
    // Refuses an unknown id; a known one needs no update.
    knownOrError(id);
    return false; // nothing to update: the menu never changes
}

// Never has updates to report; ids that are not known are added to idErrors.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    for (int id : ids) {
        if (!m_menu->properties(id, {}))
            idErrors.append(id);
    }
    return {};
}
