#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The D-Bus shapes of a StatusNotifierItem and of its com.canonical.dbusmenu
// menu, so that Qt D-Bus can send and read them.

// One size of the icon: ARGB32 with the bytes in network order, "(iiay)".
struct IconPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using IconPixmapList = QList<IconPixmap>;

// "(sa(iiay)ss)": icon name, icon pixmaps, title, description.
struct ToolTip
{
    QString iconName;
    IconPixmapList image;
    QString title;
    QString description;
};

// One menu entry with its children, "(ia{sv}av)"; each child travels in a
// variant of the same shape.
struct MenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<MenuLayoutItem> children;
};

// "(ia{sv})": an entry's properties.
struct MenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

// "(ias)": names of an entry's properties that were removed.
struct MenuItemPropertyNames
{
    int id = 0;
    QStringList names;
};
using MenuItemPropertyNamesList = QList<MenuItemPropertyNames>;

// "(isvu)": one event of EventGroup.
struct MenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEventList = QList<MenuEvent>;

Q_DECLARE_METATYPE(IconPixmap)
Q_DECLARE_METATYPE(ToolTip)
Q_DECLARE_METATYPE(MenuLayoutItem)
Q_DECLARE_METATYPE(MenuItemProperties)
Q_DECLARE_METATYPE(MenuItemPropertyNames)
Q_DECLARE_METATYPE(MenuEvent)

QDBusArgument &operator<<(QDBusArgument &arg, const IconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &arg, IconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &arg, const ToolTip &tip);
const QDBusArgument &operator>>(const QDBusArgument &arg, ToolTip &tip);
QDBusArgument &operator<<(QDBusArgument &arg, const MenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &arg, const MenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &arg, const MenuItemPropertyNames &item);
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuItemPropertyNames &item);
QDBusArgument &operator<<(QDBusArgument &arg, const MenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &arg, MenuEvent &event);

// Registers every type above with Qt D-Bus; safe to call more than once.
void registerTrayDBusTypes();
