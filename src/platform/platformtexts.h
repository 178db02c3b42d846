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
    QString pasteHint;              // the pocket's paste button, with its shortcut
};
