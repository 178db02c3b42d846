#pragma once

#include "bus/busobject.h"
#include "traydbustypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <optional>

// The tray icon's own menu, "Open Tavlo" and "Quit Tavlo", as a
// com.canonical.dbusmenu object that StatusNotifier hosts show on their
// menu gesture.
class TrayMenu : public BusObject
{
    Q_OBJECT
public:
    enum Entry { Root = 0, Open = 1, Quit = 2 };

    TrayMenu(const QDBusConnection &bus, QObject *parent = nullptr);

    // The entry and, down to depth levels (-1: all), its children, with
    // only the named properties (none named: all). Unknown ids give nothing.
    std::optional<MenuLayoutItem> layout(int id, int depth, const QStringList &names) const;
    std::optional<QVariantMap> properties(int id, const QStringList &names) const;
    // A host reports a click on an entry; only our own user's count. With
    // answer, the call is answered once that is known; otherwise it answers
    // at once, by itself.
    void event(int id, const QString &eventId, bool answer);
    // Answers the call being delivered with an invalid-argument error.
    void refuse(const QString &why);

signals:
    void triggered(TrayMenu::Entry entry);
};

class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(TrayMenu *menu);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, MenuLayoutItem &layout);
    MenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const MenuEventList &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    void ItemsPropertiesUpdated(const MenuItemPropertiesList &updated, const MenuItemPropertyNamesList &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    bool knownOrError(int id);

    TrayMenu *m_menu;
};
