/*
 * Declares the QML-facing login item model, whose read-only enabled and statusMessage change only
 * through refresh and setEnabled.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class LoginItemService;
struct PlatformTexts;

// Whether Tavlo opens at login. The platform's registration is the only
// truth: every refresh reads it again.
class LoginItemManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)

public:
    LoginItemManager(LoginItemService &service, const PlatformTexts &texts, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    QString statusMessage() const { return m_statusMessage; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setEnabled(bool on);

signals:
    void enabledChanged();
    void statusMessageChanged();

private:
    void publish(bool enabled, const QString &message);

    // Held by reference, so the service and the texts must outlive this object.
    LoginItemService &m_service;
    const PlatformTexts &m_texts;
    // false only until the constructor's refresh.
    bool m_enabled = false;
    QString m_statusMessage;
};
