#include "simmachine.h"

std::optional<QString> SimLoginItems::registerApp()
{
    ++registerCalls;
    if (registerError)
        return registerError;
    statusValue = statusAfterRegister;
    return std::nullopt;
}

std::optional<QString> SimLoginItems::unregisterApp()
{
    ++unregisterCalls;
    if (unregisterError)
        return unregisterError;
    statusValue = NotRegistered;
    return std::nullopt;
}

SimMachine::SimMachine(bool realTime) : m_realTime(realTime)
{
    platformTexts.loginApprovalHint = QStringLiteral("Approve it in System Settings › Login Items.");
    platformTexts.loginNotFoundHint = QStringLiteral("Move the app to /Applications to enable this.");
    platformTexts.cameraSettingsLink =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera");
    platformTexts.accessibilitySettingsLink =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    platformTexts.cameraHelp = QStringLiteral("Allow the camera in System Settings › Privacy & Security.");
    platformTexts.accessibilityHelp =
        QStringLiteral("Allow Tavlo in System Settings › Privacy & Security › Accessibility.");
}
