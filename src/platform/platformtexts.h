#pragma once

#include <QString>

// The texts that name places of the desktop Tavlo runs on.
struct PlatformTexts
{
    QString loginApprovalHint;      // status RequiresApproval
    QString loginNotFoundHint;      // status NotFound
    QString cameraSettingsLink;
    QString accessibilitySettingsLink;
    QString cameraHelp;             // shown when no settings page could be opened
    QString accessibilityHelp;
    // The second line of the alert that explains a missing keyboard-lock permission.
    QString accessibilityInstruction;
    // The second line of the alert when the keyboard tap can't be made, and
    // in its place when the cause is known: no keyboard at all, or one that
    // another program holds.
    QString keyboardTapFailure;
    QString keyboardTapNoKeyboard;
    QString keyboardTapHeldElsewhere;
    // The second line of the alert that explains a blocked camera.
    QString cameraInstruction;
    QString yourComputer;           // "your Mac" in the keep-awake texts
    QString pasteHint;              // the pocket's paste button, with its shortcut

    // A Linux desktop's words; the demo machine speaks them too. wayland:
    // the session's X server is XWayland, so the keyboard lock grabs the
    // input devices instead of X.
    static PlatformTexts forLinux(bool wayland = false);
};
