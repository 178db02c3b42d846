#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Platform;

// What the settings view asks the platform about its two permissions.
// Nothing is stored: every call reads the state again.
class Permissions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(QString cameraPane READ cameraPane CONSTANT)
    Q_PROPERTY(QString accessibilityPane READ accessibilityPane CONSTANT)
    Q_PROPERTY(QString cameraHelp READ cameraHelp CONSTANT)
    Q_PROPERTY(QString accessibilityHelp READ accessibilityHelp CONSTANT)

public:
    explicit Permissions(Platform &platform, QObject *parent = nullptr);

    QString cameraPane() const;
    QString accessibilityPane() const;
    QString cameraHelp() const;
    QString accessibilityHelp() const;

    Q_INVOKABLE bool cameraGranted();
    Q_INVOKABLE bool accessibilityGranted();
    // Opens a settings page from its link text; false when nothing opened,
    // including a text that is not a valid address.
    Q_INVOKABLE bool openPane(const QString &link);

private:
    Platform &m_platform;
};
