#pragma once

#include "platform/notifications.h"
#include "platform/processes.h"

#include <QHash>
#include <QList>
#include <QPointer>

// Processes that run until a test ends them.
class SimProcesses : public Processes
{
public:
    std::unique_ptr<ProcessWatch> watch(qint64 pid) override;
    std::optional<QString> name(qint64 pid) override;

    // Ends the process: its watches say so.
    void end(qint64 pid);
    // The watches still alive.
    int watches() const;

    QHash<qint64, QString> running; // pid -> name

private:
    QList<std::pair<qint64, QPointer<ProcessWatch>>> m_watches;
};

// Notices are recorded as "summary | body".
class SimNotifications : public Notifications
{
public:
    void notify(const QString &summary, const QString &body) override
    {
        sent.append(summary + QStringLiteral(" | ") + body);
    }

    QStringList sent;
};
