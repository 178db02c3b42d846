#pragma once

#include "platform/platformtexts.h"

// The texts that name the Mac's places, for the tests that check those
// texts word for word. Tavlo itself, the demo included, speaks of the Linux
// desktop instead.
inline PlatformTexts macTexts()
{
    PlatformTexts t;
    t.loginApprovalHint = QStringLiteral("Approve it in System Settings › Login Items.");
    t.loginNotFoundHint = QStringLiteral("Move the app to /Applications to enable this.");
    t.cameraSettingsLink = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera");
    t.accessibilitySettingsLink =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    t.cameraHelp = QStringLiteral("Allow the camera in System Settings › Privacy & Security.");
    t.accessibilityHelp = QStringLiteral("Allow Tavlo in System Settings › Privacy & Security › Accessibility.");
    t.accessibilityInstruction = QStringLiteral(
        "Go to System Settings › Privacy & Security › Accessibility and turn on Tavlo, then try again.");
    t.keyboardTapFailure = QStringLiteral(
        "The keyboard event tap couldn't be created. Check Accessibility permission and try again.");
    // That system tells no cause apart.
    t.keyboardTapNoKeyboard = t.keyboardTapFailure;
    t.keyboardTapHeldElsewhere = t.keyboardTapFailure;
    t.cameraInstruction =
        QStringLiteral("Turn on Tavlo under System Settings › Privacy & Security › Camera, then try again.");
    t.yourComputer = QStringLiteral("your Mac");
    t.pasteHint = QStringLiteral("Paste from clipboard (⌘V)");
    return t;
}
