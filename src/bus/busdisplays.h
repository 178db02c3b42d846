#pragma once

#include "busfacet.h"

#include <QList>
#include <QVariantMap>
#include <functional>

class ActiveDisplays;
class DisplayManager;

// com.tavlo.Tavlo.Displays (interfaces/com.tavlo.Tavlo.Displays.xml): the
// Screens tab.
class BusDisplays : public BusFacet
{
public:
    BusDisplays(BusObject &object, DisplayManager &displays, ActiveDisplays &screens);

    QVariantMap properties() const;

    QList<QVariantMap> List();
    QVariantMap Display(const QString &display);
    QList<QVariantMap> SetBrightness(const QString &display, double level);
    QList<QVariantMap> StepBrightness(const QString &display, double delta);
    QList<QVariantMap> SetAllBrightness(double level);
    QList<QVariantMap> StepAllBrightness(double delta);

private:
    QList<QVariantMap> rows() const;
    // Lists the displays again where the rows may be out of date, rereads
    // the backlights otherwise, and goes on once the monitors are read.
    void withRows(bool fresh, std::function<void()> then);
    void readsMayHaveEnded();
    // The display's index in the list, or an error sent to the caller.
    qsizetype find(const BusCall &call, const QString &display) const;
    void change(const QString &display, double value, bool step);
    void changeAll(double value, bool step);

    DisplayManager &m_displays;
    bool m_stale = true;
    QList<std::function<void()>> m_waiting;
};
