#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstdint>

// How one display's brightness is changed.
namespace BrightnessBackend {
Q_NAMESPACE
enum Backend { System, DDC, Software };
Q_ENUM_NS(Backend)
} // namespace BrightnessBackend

// One row of the display list.
struct DisplayBrightness
{
    Q_GADGET
    Q_PROPERTY(quint32 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool isBuiltin MEMBER isBuiltin)
    Q_PROPERTY(BrightnessBackend::Backend backend MEMBER backend)
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(double brightness MEMBER brightness)
    Q_PROPERTY(QString identity MEMBER identity)
    Q_PROPERTY(int low MEMBER low)
    Q_PROPERTY(int high MEMBER high)

public:
    uint32_t id = 0;
    QString name;
    // The monitor itself, whichever port it is on: what its calibration and
    // the level it should keep are known by.
    QString identity;
    // Its calibration, in percent of its own range.
    int low = 0;
    int high = 100;
    bool isBuiltin = false;
    BrightnessBackend::Backend backend = BrightnessBackend::Software;
    QString badge; // the backend's, for the user
    double brightness = 0.8;

    bool operator==(const DisplayBrightness &) const = default;
};
Q_DECLARE_METATYPE(DisplayBrightness)
