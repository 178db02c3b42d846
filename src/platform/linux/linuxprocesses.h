#pragma once

#include "platform/processes.h"

// Processes through the kernel: a watch is a pidfd that turns readable when
// the process ends; where the kernel has none (before 5.3), /proc/PID is
// looked at once a second.
class LinuxProcesses : public Processes
{
public:
    // root: where /proc is; usePidfd false: the fallback only, for the tests.
    explicit LinuxProcesses(const QString &root = QStringLiteral("/"), bool usePidfd = true);

    std::unique_ptr<ProcessWatch> watch(qint64 pid) override;
    std::optional<QString> name(qint64 pid) override;

private:
    QString m_root;
    bool m_usePidfd;
};
