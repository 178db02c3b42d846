#pragma once

#include "desktopentries.h"
#include "platform/runningapps.h"

#include <QHash>
#include <QSet>

struct xcb_connection_t;
class QSocketNotifier;

// The running applications as the window manager lists them (the root
// window's _NET_CLIENT_LIST), named by their desktop entries. A change of
// that list says an application started or quit; nothing is polled.
class X11RunningApps : public RunningApps
{
    Q_OBJECT
public:
    // The own id is the desktop entry id under which Tavlo is installed.
    X11RunningApps(DesktopEntries entries, QString ownId, QObject *parent = nullptr);
    ~X11RunningApps() override;

    QList<RunningApplication> runningApplications() override;
    std::optional<QString> ownBundleIdentifier() override { return m_ownId; }

private:
    struct Window
    {
        QString instance;
        QString wmClass;
        uint32_t pid = 0;
        bool regular = true;
    };

    void readEvents();
    void update();
    QList<uint32_t> clientList();
    Window describe(uint32_t window);
    uint32_t atom(const char *name);

    DesktopEntries m_entries;
    QString m_ownId;
    xcb_connection_t *m_x = nullptr;
    uint32_t m_root = 0;
    QSocketNotifier *m_notifier = nullptr;
    QHash<uint32_t, Window> m_windows;   // known client windows
    QSet<QString> m_instances;            // "class:pid" of every running program
    QHash<QByteArray, uint32_t> m_atoms;
};
