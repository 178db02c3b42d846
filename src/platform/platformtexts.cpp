/*
 * Builds the Linux texts. The X11 set is written first, and the Wayland branch then replaces only
 * the keyboard-lock texts and the accessibility texts, so every other text is shared by both
 * sessions.
 */
#include "platformtexts.h"

PlatformTexts PlatformTexts::forLinux(bool wayland)
{
    PlatformTexts t;
    // This text is for status RequiresApproval, which XdgAutostart reports when the entry has
    // X-GNOME-Autostart-enabled=false.
    t.loginApprovalHint = QStringLiteral("Turn it on in your desktop's startup applications.");
    // This text is for status NotFound, which XdgAutostart reports when the binary lies in a
    // temporary folder or a CMake build tree.
    t.loginNotFoundHint = QStringLiteral("Install Tavlo outside a temporary or build folder to enable this.");
    t.cameraSettingsLink = QStringLiteral("settings:Privacy_Camera");
    t.accessibilitySettingsLink = QStringLiteral("settings:Privacy_Accessibility");
    t.cameraHelp = QStringLiteral("No camera settings here: add yourself to the video group, then log in again.");
    t.accessibilityHelp = QStringLiteral("No settings here: the keyboard lock needs an X11 session "
                                         "where no other program holds the keyboard.");
    // X11 has no permission for a keyboard grab: only another program's grab
    // or a session without X stands in the way.
    t.accessibilityInstruction = QStringLiteral("Close the program that holds the keyboard (a screen locker, a game "
                                                "or an open menu) or log in to an X11 session, then try again.");
    t.cameraInstruction = QStringLiteral("Give your user read-write access to the camera (usually through the video group), "
                                         "log in again, then try again.");
    t.keyboardTapFailure = QStringLiteral("Another program holds the keyboard (a screen locker, a game or an open "
                                          "menu). Close it, then try again.");
    // On X11 a failed grab means another program holds the keyboard, so both texts read the same.
    // This copy must come before the branch, because Wayland sets its own two different texts.
    t.keyboardTapHeldElsewhere = t.keyboardTapFailure;
    t.keyboardTapNoKeyboard = QStringLiteral("Tavlo found no keyboard to lock. Connect one, then try again.");
    if (wayland) {
        // Here the lock grabs the input devices themselves.
        t.accessibilityHelp = QStringLiteral("No settings here: the keyboard lock needs read access to the "
                                             "keyboards under /dev/input (usually through the input group).");
        t.accessibilityInstruction = QStringLiteral("Give your user read access to the keyboards under /dev/input "
                                                    "(usually through the input group), log in again, then try again.");
        t.keyboardTapFailure = QStringLiteral("Tavlo couldn't read every keyboard under /dev/input: give your user "
                                              "read access to them (usually through the input group), log in "
                                              "again, then try again.");
        t.keyboardTapNoKeyboard = QStringLiteral("Tavlo found no keyboard under /dev/input. Connect one, then try "
                                                 "again.");
        t.keyboardTapHeldElsewhere = QStringLiteral("Another program holds a keyboard under /dev/input (a game, a key "
                                                    "remapper or a screen locker). Close it, then try again.");
    }
    // The same words are used in both sessions.
    t.yourComputer = QStringLiteral("your computer");
    t.pasteHint = QStringLiteral("Paste from clipboard (Ctrl+V)");
    return t;
}
