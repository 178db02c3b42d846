#pragma once

#include "gammajournal.h"
#include "platform/displayservices.h"

#include <QHash>
#include <QSize>
#include <QVector>

struct xcb_connection_t;

// Qt's screens matched to XRandR outputs: the display number is the output's
// id. Software brightness is the output's CRTC gamma ramp; the ramps that
// were there before are put back by restoreTransfers(). With a journal file,
// they are also kept there while changed, and a later start puts back those
// a killed Tavlo left.
class X11Screens : public ScreenService
{
public:
    explicit X11Screens(QString journal = {});
    // On the given connection instead of Qt's own.
    explicit X11Screens(xcb_connection_t *connection);
    ~X11Screens() override;

    QList<Screen> screens() override;
    int screenCount() override { return m_screenCount; }
    bool isBuiltin(uint32_t display) override;
    int32_t setTransferByFormula(uint32_t display, float min, float max, float gamma) override;
    void restoreTransfers() override;

    // The output's name ("eDP-1"), empty for an unknown display.
    QString outputName(uint32_t display);
    // The output's EDID property, empty when it has none.
    QByteArray edid(uint32_t display);
    // The size of the mode the output shows, as rotated; none when it is off.
    std::optional<QSize> modeSize(uint32_t display);

private:
    QHash<QString, uint32_t> outputsByName();
    uint32_t crtcOf(uint32_t display);
    std::optional<GammaRamp> currentRamp(uint32_t crtc, int size);
    void setRamp(uint32_t crtc, const GammaRamp &ramp);
    void recoverTransfers();
    void writeJournal();

    xcb_connection_t *m_connection = nullptr;
    QString m_journal;
    uint32_t m_edidAtom = 0;
    QHash<uint32_t, QString> m_names;
    int m_screenCount = 0;
    QHash<uint32_t, GammaRamp> m_savedRamps;   // by CRTC: the ramp before Tavlo's
    QHash<uint32_t, GammaRamp> m_appliedRamps; // by CRTC: the ramp Tavlo last set
};
