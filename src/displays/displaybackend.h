#pragma once

#include "displaybrightness.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QObject;

// One way of changing a display's brightness. DisplayManager holds them in
// order of preference: a display is dimmed by the first that supports it.
class DisplayBackend
{
public:
    // Nothing for a display that did not answer.
    using Levels = QHash<uint32_t, std::optional<double>>;

    virtual ~DisplayBackend() = default;

    virtual BrightnessBackend::Backend kind() const = 0;
    // The row's badge: how the user is told what dims the display.
    virtual QString badge() const = 0;
    virtual bool supports(uint32_t display, bool isBuiltin) = 0;
    // The display's level without waiting on a slow device; nothing when it
    // can't be read that way. Asked at every listing and live update.
    virtual std::optional<double> read(uint32_t display) = 0;
    // The level shown when none can be read.
    virtual double fallback() const { return 0.8; }
    // A level from 0 to 1.
    virtual void write(uint32_t display, double value) = 0;
    // Puts back what it changed that would outlive Tavlo.
    virtual void restore() {}

    // A slow device's level is read after the rows are published, off the
    // GUI thread, so that a device that never answers can't hold the panel.
    virtual bool slow() const { return false; }
    // Starts reading the displays it can; `done` gets their levels on the
    // receiver's thread. Returns the displays being read.
    virtual QList<uint32_t> readLater(const QList<uint32_t> &displays, QObject *receiver,
                                      std::function<void(const Levels &)> done)
    {
        Q_UNUSED(displays)
        Q_UNUSED(receiver)
        Q_UNUSED(done)
        return {};
    }
};
