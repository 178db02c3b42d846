/*
 * Mirrors the platform's login-item status into enabled and a status message. refresh maps each
 * known status to text. setEnabled registers or unregisters, reads the status again, then lays any
 * error over the message.
 */
#include "loginitemmanager.h"

#include "platform/loginitemservice.h"
#include "platform/platformtexts.h"

LoginItemManager::LoginItemManager(LoginItemService &service, const PlatformTexts &texts, QObject *parent)
    : QObject(parent), m_service(service), m_texts(texts)
{
    // The properties hold the platform's answer from construction on.
    refresh();
}

void LoginItemManager::refresh()
{
    const int status = m_service.status();
    QString message;
    switch (status) {
    case LoginItemService::NotRegistered:
        message = QStringLiteral("Starts only when you open it.");
        break;
    case LoginItemService::Enabled:
        message = QStringLiteral("Opens automatically when you log in.");
        break;
    case LoginItemService::RequiresApproval:
        message = m_texts.loginApprovalHint;
        break;
    case LoginItemService::NotFound:
        message = m_texts.loginNotFoundHint;
        break;
    // Any other status leaves the message empty and enabled false.
    default:
        break;
    }
    publish(status == LoginItemService::Enabled, message);
}

void LoginItemManager::setEnabled(bool on)
{
    const std::optional<QString> error = on ? m_service.registerApp() : m_service.unregisterApp();
    refresh();
    if (error)
        publish(m_enabled, QStringLiteral("Couldn't update: ") + *error);
}

void LoginItemManager::publish(bool enabled, const QString &message)
{
    // Every refresh publishes, so a switch the user flipped snaps back to
    // the platform's answer even when the value did not change.
    m_enabled = enabled;
    emit enabledChanged();
    // statusMessageChanged fires only on a new text, unlike enabledChanged.
    if (m_statusMessage != message) {
        m_statusMessage = message;
        emit statusMessageChanged();
    }
}
