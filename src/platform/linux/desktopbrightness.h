#pragma once

#include "platform/backlightevents.h"

#include <QDBusConnection>
#include <QSet>

class QDBusServiceWatcher;

// The backlight changes GNOME's settings daemon (the Brightness property of
// its Screen interface) and KDE's PowerDevil (its brightnessChanged signal)
// announce on the session bus. Whether either runs is followed as they come
// and go, without waiting on the bus.
class DesktopBrightness : public BacklightEvents
{
    Q_OBJECT
public:
    explicit DesktopBrightness(QDBusConnection session, QObject *parent = nullptr);

    bool announces() const override { return !m_present.isEmpty(); }
    void setWatching(bool on) override;

private slots:
    void gnomePropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void kdeBrightnessChanged();

private:
    void setPresent(const QString &service, bool present);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher;
    QSet<QString> m_present;
    bool m_watching = false;
};
