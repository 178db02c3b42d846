#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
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
    QList<QSize> modes;     // what the monitor offers, as the kernel lists them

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

// The sizes of a connector's "modes" file ("1920x1080", "1920x1080i" a
// line); lines that name none are skipped.
QList<QSize> parseModes(const QByteArray &text);

// Where a connector folder's name ("card1-DP-1-1") splits into card and
// connector; nothing for other entries of the folder ("card1", "version").
std::optional<std::pair<int, QString>> splitEntry(const QString &entry);

} // namespace DrmConnectors
