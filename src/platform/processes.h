#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// Says once, on the main thread, that the process it watches has ended.
class ProcessWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void ended();
};

// The processes of this computer, any user's.
class Processes
{
public:
    virtual ~Processes() = default;
    // A watch on a running process; nothing when no process has this id.
    virtual std::unique_ptr<ProcessWatch> watch(qint64 pid) = 0;
    // Its short name (the command's, as the kernel keeps it), when known.
    virtual std::optional<QString> name(qint64 pid) = 0;
};
