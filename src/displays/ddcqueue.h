#pragma once

#include "ddc.h"
#include "platform/displayservices.h"

#include <QHash>
#include <QList>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// The one thread that talks DDC/CI to monitors (com.tavlo.ddc): a monitor
// that answers slowly or never holds this queue, not the panel. Writes
// wait keyed by display and only the latest level goes out; reads learn
// each monitor's scale, which later writes use.
class DDCQueue
{
public:
    using Readings = QHash<uint32_t, std::optional<DDC::Reading>>;

    explicit DDCQueue(const DisplayServices &api);
    // Drops the writes not yet sent, skips the reads not yet begun and waits
    // for the one under way.
    ~DDCQueue();

    // The display's DDC/CI link, made at the first call; null without one.
    std::shared_ptr<AVService> service(uint32_t id);
    // A link was made for the display.
    bool hasService(uint32_t id) const;
    // Why the display's link could not be opened (Unknown when it has none,
    // or was opened), with the device's name.
    LinkProblem problem(uint32_t id, QString *device);

    void write(uint32_t id, float level);
    // Reads the display's luminance back once its writes are done, and
    // sends the last value again, once, if the monitor does not show it. A
    // monitor that never answered a read is taken at its word.
    void verify(uint32_t id);
    // Reads each display's luminance in turn; `done` runs on the thread of
    // `receiver` with what each answered (nothing when it did not), unless
    // the receiver is gone by then.
    void read(const QList<uint32_t> &ids, QObject *receiver, std::function<void(const Readings &)> done);

    // Levels waiting to be written.
    int pendingWrites() const;
    void waitForDone();

private:
    struct State;

    static void drain(const std::weak_ptr<State> &state);

    const DisplayServices &m_api;
    // What the queue's tasks share with the main thread, under its lock.
    // The tasks hold it weakly.
    std::shared_ptr<State> m_state;
    QThreadPool m_pool;
};
