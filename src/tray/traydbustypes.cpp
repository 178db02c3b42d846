/*
 * Converts the tray's structs to D-Bus structures and back, with one operator pair per struct and
 * registration of all of them. Each reading operator takes the fields in the same order its
 * writing twin puts them, which is the order of the signature given in the header; a change to one
 * side must go to the other. registerTrayDBusTypes() must run before any of these types is sent,
 * or a slot that takes them is called.
 */
#include "traydbustypes.h"

#include <QDBusMetaType>

QDBusArgument &operator<<(QDBusArgument &arg, const IconPixmap &pixmap)
{
    arg.beginStructure();
    // The QByteArray goes out as "ay".
    arg << pixmap.width << pixmap.height << pixmap.bytes;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, IconPixmap &pixmap)
{
    arg.beginStructure();
    arg >> pixmap.width >> pixmap.height >> pixmap.bytes;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const ToolTip &tip)
{
    arg.beginStructure();
    // The image list travels as "a(iiay)" through IconPixmapList's registration, which must
    // already be in place.
    arg << tip.iconName << tip.image << tip.title << tip.description;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, ToolTip &tip)
{
    arg.beginStructure();
    arg >> tip.iconName >> tip.image >> tip.title >> tip.description;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuLayoutItem &item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    // Children go out as "av": each is wrapped in a QDBusVariant holding a MenuLayoutItem, which
    // is written by this same operator, one nesting level down.
    arg.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayoutItem &child : item.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuLayoutItem &item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    // The list is cleared so that reading into a reused item doesn't add to its old children.
    item.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        const QVariant value = child.variant();
        MenuLayoutItem entry;
        // A child that is not an entry is skipped rather than read as one.
        if (value.canConvert<QDBusArgument>() && value.value<QDBusArgument>().currentSignature() == "(ia{sv}av)") {
            value.value<QDBusArgument>() >> entry;
            item.children.append(entry);
        }
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuItemProperties &item)
{
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuItemProperties &item)
{
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuItemPropertyNames &item)
{
    arg.beginStructure();
    arg << item.id << item.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuItemPropertyNames &item)
{
    arg.beginStructure();
    arg >> item.id >> item.names;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const MenuEvent &event)
{
    arg.beginStructure();
    // The timestamp goes out as "u".
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, MenuEvent &event)
{
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

void registerTrayDBusTypes()
{
    // The lambda runs once for the process; later calls find the static already set.
    static const bool once = [] {
        // Each list is registered after its element, because the list's marshalling writes each
        // element with that element's operator.
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<IconPixmapList>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuLayoutItem>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuItemPropertyNames>();
        qDBusRegisterMetaType<MenuItemPropertyNamesList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEventList>();
        // Qt D-Bus finds a slot's parameter types by the names they are
        // written with.
        qRegisterMetaType<IconPixmapList>("IconPixmapList");
        qRegisterMetaType<MenuItemPropertiesList>("MenuItemPropertiesList");
        qRegisterMetaType<MenuItemPropertyNamesList>("MenuItemPropertyNamesList");
        qRegisterMetaType<MenuEventList>("MenuEventList");
        return true;
    }();
    Q_UNUSED(once);
}
