#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

struct RunningApplication
{
    enum Policy { Regular = 0, Accessory = 1, Prohibited = 2 };
    int activationPolicy = Regular;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
};

// The applications running in this session, and word when one starts or quits.
class RunningApps : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QList<RunningApplication> runningApplications() = 0;
    // Tavlo's own identifier, nothing when it has none.
    virtual std::optional<QString> ownBundleIdentifier() = 0;

signals:
    void launched();
    void terminated();
};
