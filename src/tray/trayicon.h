#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// Tavlo's place in the tray. Where a StatusNotifierWatcher runs (KDE,
// GNOME's AppIndicator extension, Xfce's panel with a session bus) it is an
// item of our own; elsewhere an XEmbed icon through QSystemTrayIcon. It
// follows the watcher as it comes and goes.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    enum class Kind { None, StatusNotifier, XEmbed };

    // icon: pixmaps for any host, which hosts that find none of the below
    // show as they are.
    TrayIcon(const QDBusConnection &bus, const QIcon &icon, const QString &toolTip, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Before show(). The icon by name for StatusNotifier hosts, which draw
    // it in their panel's own colours; themePath is the folder of icon
    // themes that holds it, where it is not installed.
    void setIconName(const QString &name, const QString &themePath);
    // Before show(). Pixmaps in an ink for an XEmbed tray, which shows only
    // pixmaps: once the icon is embedded, and at every click, they are
    // drawn anew in the tray's colours (see trayInk).
    void setInkedIcon(std::function<QIcon(const QColor &ink)> make);

    void show();
    Kind kind() const { return m_kind; }
    // Whether a host shows the icon (as far as can be known without asking
    // a watcher, which might never answer).
    bool hostPresent() const;
    // The icon's place, which only an XEmbed icon knows.
    QRect iconGeometry() const;
    StatusNotifierItem *statusNotifierItem() const { return m_item.get(); }
    QMenu *menu() const { return m_menu.get(); }

signals:
    // A click on the icon; with a StatusNotifier host, the host's point of
    // it, if it gave one.
    void activated(std::optional<QPoint> hostPoint);
    void openRequested();
    void quitRequested();
    void kindChanged(TrayIcon::Kind kind);

private slots:
    void hostRegistered();
    void itemUnregistered(const QString &id);

private:
    void useStatusNotifier();
    void askForHost();
    void useXEmbed();
    void setKind(Kind kind);
    // Reads the XEmbed tray's colours and draws the icon in them, once the
    // icon is embedded and where the tray tells any.
    void fitToTray();

    QDBusConnection m_bus;
    QIcon m_icon;
    QString m_iconName;
    QString m_themePath;
    std::function<QIcon(const QColor &)> m_inked;
    QColor m_ink;
    QTimer m_embedding;
    int m_embeddingTries = 0;
    QString m_toolTip;
    Kind m_kind = Kind::None;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<QSystemTrayIcon> m_xembed;
    QDBusServiceWatcher *m_watcher = nullptr;
    int m_reRegistrations = 0;
};
