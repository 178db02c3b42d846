#include "symbols.h"

#include <QFontDatabase>
#include <QHash>
#include <QRawFont>

namespace Symbols {

QString glyph(const QString &name)
{
    static const QHash<QString, char16_t> codepoints = {
        {QStringLiteral("slider.horizontal.3"), 0xe429},            // tune
        {QStringLiteral("speaker.wave.2.fill"), 0xe050},            // volume_up
        {QStringLiteral("speaker.wave.3.fill"), 0xe050},            // volume_up
        {QStringLiteral("hifispeaker.2.fill"), 0xe32e},             // speaker_group
        {QStringLiteral("display"), 0xe30c},                        // desktop_windows
        {QStringLiteral("sun.max.fill"), 0xe430},                   // wb_sunny
        {QStringLiteral("moon.fill"), 0xe51c},                      // dark_mode
        {QStringLiteral("bolt.fill"), 0xea0b},                      // bolt
        {QStringLiteral("bolt.badge.clock.fill"), 0xea5d},          // more_time
        {QStringLiteral("cup.and.saucer.fill"), 0xefef},            // coffee
        {QStringLiteral("battery.75"), 0xebd4},                     // battery_5_bar
        {QStringLiteral("battery.100.bolt"), 0xe1a3},               // battery_charging_full
        {QStringLiteral("keyboard"), 0xe312},                       // keyboard
        {QStringLiteral("lock.fill"), 0xe897},                      // lock
        {QStringLiteral("lock.open"), 0xe898},                      // lock_open
        {QStringLiteral("lock.shield"), 0xe32a},                    // security
        {QStringLiteral("mic.fill"), 0xe029},                       // mic
        {QStringLiteral("mic.slash.fill"), 0xe02b},                 // mic_off
        {QStringLiteral("tray.fill"), 0xe156},                      // inbox
        {QStringLiteral("tray.and.arrow.down.fill"), 0xe168},       // move_to_inbox
        {QStringLiteral("camera.fill"), 0xe3b0},                    // camera_alt
        {QStringLiteral("video.fill"), 0xe04b},                     // videocam
        {QStringLiteral("lightbulb.fill"), 0xe0f0},                 // lightbulb
        {QStringLiteral("doc.on.clipboard"), 0xe14f},               // content_paste
        {QStringLiteral("square.and.arrow.up"), 0xe6b8},            // ios_share
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), 0xe94d}, // compress
        {QStringLiteral("magnifyingglass"), 0xe8b6},                // search
        {QStringLiteral("link"), 0xe157},                           // link
        {QStringLiteral("photo"), 0xe3f4},                          // image
        {QStringLiteral("doc"), 0xe873},                            // description
        {QStringLiteral("xmark.circle.fill"), 0xe5c9},              // cancel
        {QStringLiteral("stop.fill"), 0xe047},                      // stop
        {QStringLiteral("checkmark.square.fill"), 0xe834},          // check_box
        {QStringLiteral("square"), 0xe835},                         // check_box_outline_blank
        {QStringLiteral("circle"), 0xe836},                         // radio_button_unchecked
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},          // check_circle
        {QStringLiteral("exclamationmark.circle.fill"), 0xe000},    // error
        {QStringLiteral("gearshape"), 0xe8b8},                      // settings
        {QStringLiteral("chevron.left"), 0xe5cb},                   // chevron_left
        {QStringLiteral("chevron.down"), 0xe5cf},                   // expand_more
        {QStringLiteral("power"), 0xe8ac},                          // power_settings_new
        {QStringLiteral("info.circle"), 0xe88f},                    // info_outline
    };
    const auto it = codepoints.constFind(name);
    return it == codepoints.constEnd() ? QString() : QString(QChar(*it));
}

// The package installs the font as TrueType, WOFF and WOFF2, and fontconfig
// lists all three under one family; Qt opens whichever it registered last,
// here the WOFF2, which FreeType unpacks into the heap (about 0.35 MB). A
// TrueType file it maps, in clean pages shared with every other program.
// A file added after the system's fonts were read takes their place, so
// they are read first.
void useTrueTypeFile(const QString &path)
{
    QFontDatabase::families();
    QFontDatabase::addApplicationFont(path);
}

const QRawFont &outlineFont()
{
    // Never destroyed: its font engine must not outlive the application's
    // font machinery, which goes first at exit.
    static const QRawFont *font = [] {
        if (!QFontDatabase::families().contains(fontFamily))
            return new QRawFont();
        QFont request(fontFamily);
        request.setPixelSize(int(outlinePixelSize));
        const QRawFont raw = QRawFont::fromFont(request);
        return new QRawFont(raw.familyName() == fontFamily ? raw : QRawFont());
    }();
    return *font;
}

} // namespace Symbols
