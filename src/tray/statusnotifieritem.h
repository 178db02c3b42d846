#pragma once

#include "bus/busobject.h"
#include "traydbustypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QPoint>

class TrayMenu;

// Tavlo's icon as an org.kde.StatusNotifierItem of its own, with its menu
// over com.canonical.dbusmenu. Qt's own item drops the place a host's
// Activate carries; this one hands it on.
class StatusNotifierItem : public BusObject
{
    Q_OBJECT
public:
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString menuPath = QStringLiteral("/MenuBar");

    StatusNotifierItem(const QDBusConnection &bus, const QIcon &icon, const QString &toolTip, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    TrayMenu &menu() { return *m_menu; }
    // Whether a watcher's name for an item is ours: our unique or our own
    // name, alone or with the path ("name/path" or "name@path").
    bool isNamedBy(const QString &id) const;

    // Exports the item and its menu and takes a bus name of our own; false
    // when the bus refuses either.
    bool publish();
    // Asks the watcher to show the item; the answer comes as registered().
    void registerWithWatcher();

    // The icon by name, which hosts prefer to the pixmaps; themePath is the
    // folder of icon themes to look for it in besides the desktop's own.
    void setIconName(const QString &name, const QString &themePath);
    QString iconName() const { return m_iconName; }
    QString iconThemePath() const { return m_themePath; }
    IconPixmapList iconPixmaps() const { return m_pixmaps; }
    ToolTip toolTip() const;

    // Calls from a host; they take effect once the caller was found to be
    // of this user, and are answered then.
    void activate(int x, int y);
    void secondaryActivate(int x, int y);
    void contextMenu(int x, int y);

signals:
    // The host's point of the click, in its global coordinates; hosts that
    // don't know it send 0, 0.
    void activated(const QPoint &hostPoint);
    void secondaryActivated(const QPoint &hostPoint);
    void contextMenuRequested(const QPoint &hostPoint);
    void registered(bool ok);

private:
    TrayMenu *m_menu;
    IconPixmapList m_pixmaps;
    QString m_iconName;
    QString m_themePath;
    QString m_toolTip;
    QString m_service;
    bool m_published = false;
};

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(IconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(IconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tavlo"); }
    QString title() const { return QStringLiteral("Tavlo"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    QString iconThemePath() const { return m_item->iconThemePath(); }
    QString iconName() const { return m_item->iconName(); }
    IconPixmapList iconPixmap() const { return m_item->iconPixmaps(); }
    IconPixmapList noPixmaps() const { return {}; }
    ToolTip toolTip() const { return m_item->toolTip(); }
    // A click activates; the menu is for the host's menu gesture.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::menuPath); }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);
    void ProvideXdgActivationToken(const QString &token);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};
