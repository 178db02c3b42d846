/*
 * Simulated process table: watch() hands out a ProcessWatch only for a pid in running and tracks
 * it by guarded pointer, and end() drops the pid and signals each of its watches still alive.
 */
#include "simprocesses.h"

std::unique_ptr<ProcessWatch> SimProcesses::watch(qint64 pid)
{
    if (!running.contains(pid))
        return nullptr;
    auto watch = std::make_unique<ProcessWatch>();
    m_watches.append({pid, watch.get()});
    return watch;
}

std::optional<QString> SimProcesses::name(qint64 pid)
{
    const auto it = running.constFind(pid);
    if (it == running.cend())
        return std::nullopt;
    return *it;
}

void SimProcesses::end(qint64 pid)
{
    running.remove(pid);
    // A copy, because handlers of ended() may change the list.
    const auto watches = m_watches;
    for (const auto &[watched, watch] : watches) {
        if (watched == pid && watch)
            emit watch->ended();
    }
}

int SimProcesses::watches() const
{
    int alive = 0;
    for (const auto &entry : m_watches)
        alive += entry.second ? 1 : 0;
    return alive;
}
