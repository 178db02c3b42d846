#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One display the kernel drives: a connector under /sys/class/drm with a
// monitor on it.
struct DrmConnector
{
    QString dir;  // <root>/sys/class/drm/card0-eDP-1
    int card = 0; // 0 for card0
    QString name; // eDP-1, DP-1-1 (a hub's output)
    QByteArray edid;
    bool builtin = false;   // eDP, LVDS or DSI
    std::optional<int> bus; // its ddc link or DP AUX channel

    // What a user knows it by: the monitor's own name, else the connector's.
    QString displayName() const;
    bool operator==(const DrmConnector &) const = default;
};

namespace DrmConnectors {

// Every connector of every card under <root>/sys/class/drm that is
// connected (and enabled, where the kernel says), by card, then by name
// with numbers in their order.
QList<DrmConnector> connected(const QString &root);

// Whether a connector of this name is a built-in panel.
bool isBuiltinName(const QString &name);

// Where a connector folder's name ("card1-DP-1-1") splits into card and
// connector; nothing for other entries of the folder ("card1", "version").
std::optional<std::pair<int, QString>> splitEntry(const QString &entry);

} // namespace DrmConnectors
