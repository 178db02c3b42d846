#pragma once

#include "platform/displayservices.h"

#include <QHash>
#include <QVector>

struct xcb_connection_t;

// Qt's screens matched to XRandR outputs: the display number is the output's
// id. Software brightness is the output's CRTC gamma ramp; the ramps that
// were there before are put back by restoreTransfers().
class X11Screens : public ScreenService
{
public:
    X11Screens();
    // On the given connection instead of Qt's own.
    explicit X11Screens(xcb_connection_t *connection);
    ~X11Screens() override;

    QList<Screen> screens() override;
    bool isBuiltin(uint32_t display) override;
    int32_t setTransferByFormula(uint32_t display, float min, float max, float gamma) override;
    void restoreTransfers() override;

    // The output's name ("eDP-1"), empty for an unknown display.
    QString outputName(uint32_t display);

private:
    struct Ramp
    {
        QVector<uint16_t> red, green, blue;
    };
    QHash<QString, uint32_t> outputsByName();
    uint32_t crtcOf(uint32_t display);

    xcb_connection_t *m_connection = nullptr;
    QHash<uint32_t, QString> m_names;
    QHash<uint32_t, Ramp> m_savedRamps; // by CRTC
};
