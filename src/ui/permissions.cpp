/*
 * Passes the settings view's permission questions to the platform. Link and help texts come from
 * the platform's texts. The granted checks ask its permission service on every call. openPane
 * parses a link and hands it to the workspace.
 */
#include "permissions.h"

#include "platform/permissionservice.h"
#include "platform/platform.h"
#include "platform/platformtexts.h"
#include "platform/workspace.h"

#include <QUrl>

Permissions::Permissions(Platform &platform, QObject *parent) : QObject(parent), m_platform(platform) {}

QString Permissions::cameraPane() const { return m_platform.texts().cameraSettingsLink; }
QString Permissions::accessibilityPane() const { return m_platform.texts().accessibilitySettingsLink; }
QString Permissions::cameraHelp() const { return m_platform.texts().cameraHelp; }
QString Permissions::accessibilityHelp() const { return m_platform.texts().accessibilityHelp; }

bool Permissions::cameraGranted() { return m_platform.permissions().cameraAuthorized(); }
bool Permissions::accessibilityGranted() { return m_platform.permissions().accessibilityTrusted(); }

bool Permissions::openPane(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    // Strict parsing rejects malformed text, and a link without a scheme, such as plain words, is
    // refused before the workspace is asked to open it.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return m_platform.workspace().open(url);
}
