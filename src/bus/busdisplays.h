#pragma once

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QVariantMap>
#include <functional>

class ActiveDisplays;
class BusService;
class DisplayManager;

// com.tavlo.Tavlo.Displays: the Screens tab. A display is named as on the
// command line, by its number in List's order or a unique part of its name;
// levels run from 0 to 1.
class BusDisplays : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavlo.Tavlo.Displays")
    Q_PROPERTY(QList<QVariantMap> Displays READ rows)
    Q_PROPERTY(bool Sync READ sync)

public:
    static inline const QString interfaceName = QStringLiteral("com.tavlo.Tavlo.Displays");

    BusDisplays(BusService &service, DisplayManager &displays, ActiveDisplays &screens);

    QList<QVariantMap> rows() const;
    bool sync() const;

public slots:
    // Every display: id, name, kind ("System", "DDC" or "Software"), builtin
    // and level, once the monitors' levels are read.
    QList<QVariantMap> List();
    // Each returns the displays as they are after the change.
    QList<QVariantMap> SetBrightness(const QString &display, double level);
    QList<QVariantMap> StepBrightness(const QString &display, double delta);
    QList<QVariantMap> SetAllBrightness(double level);
    QList<QVariantMap> StepAllBrightness(double delta);

private:
    // Lists the displays again where the rows may be out of date, rereads
    // the backlights otherwise, and goes on once the monitors are read.
    void withRows(bool fresh, std::function<void()> then);
    void readsMayHaveEnded();
    void change(const QString &display, double value, bool step);
    void changeAll(double value, bool step);

    BusService &m_service;
    DisplayManager &m_displays;
    bool m_stale = true;
    QList<std::function<void()>> m_waiting;
};
