/*
 * Holds every keyboard exclusively with EVIOCGRAB while a tap is enabled, and grabs keyboards
 * plugged in later too. Each tap adds itself to its service's list in its constructor and leaves
 * it in invalidate. Both the tap's destructor and the service's destructor call invalidate, so a
 * tap that outlives its service only loses its owner pointer. An enabled tap keeps one open
 * descriptor and read notifier per grabbed node and drains its events. It watches dev/input so
 * that a settle timer can grab newcomers, and any keyboard it cannot grab drops the whole lock.
 */
#include "evdevkeyboardtaps.h"

#include "evdevkeyboards.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int openDevice(const QString &node)
{
    // Read-only and non-blocking: the grab needs no write access, and drain reads until read stops
    // returning events.
    return ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// udev sets a new node's group a moment after the node appears.
constexpr int plugSettleMs = 300;

} // namespace

// Sorts errno values from open or EVIOCGRAB into missing devices, a grab already held (EBUSY),
// denied permission, and Unknown for the rest.
KeyboardTap::Failure evdevFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return KeyboardTap::Failure::NoKeyboard;
    case EBUSY:
        return KeyboardTap::Failure::HeldElsewhere;
    case EACCES:
    case EPERM:
        return KeyboardTap::Failure::NoAccess;
    default:
        return KeyboardTap::Failure::Unknown;
    }
}

class EvdevKeyboardTap : public KeyboardTap
{
public:
    EvdevKeyboardTap(EvdevKeyboardTaps *owner, QString root) : m_owner(owner), m_root(std::move(root))
    {
        owner->m_taps.append(this);
        m_plugged.setSingleShot(true);
        m_plugged.setInterval(plugSettleMs);
        // start() restarts a running timer, so a burst of directory changes gives one rescan 300
        // ms after the last of them.
        connect(&m_plugged, &QTimer::timeout, this, [this] { grabPlugged(); });
    }

    ~EvdevKeyboardTap() override { invalidate(); }

    bool enable(bool on) override
    {
        // A device still grabbed through our own descriptor would refuse a
        // second grab: always start from nothing.
        releaseAll();
        // Reset so that a failure from an earlier attempt is not reported after this one.
        m_failure = Failure::Unknown;
        // Disabling, or a tap whose service is gone, ends here with nothing held.
        if (!on || !m_owner)
            return false;
        const QList<EvdevKeyboard> keyboards = findEvdevKeyboards(m_root);
        for (const EvdevKeyboard &keyboard : keyboards) {
            if (!grab(keyboard.node)) {
                // One keyboard left out would still type: no lock at all.
                m_failure = evdevFailure(errno);
                releaseAll();
                return false;
            }
        }
        // Finding no keyboard at all counts as a failure, not as an empty lock.
        if (m_held.isEmpty()) {
            m_failure = Failure::NoKeyboard;
            return false;
        }
        m_enabled = true;
        // The watch starts only once every keyboard is held.
        watchForKeyboards();
        return true;
    }

    void invalidate() override
    {
        releaseAll();
        if (m_owner)
            m_owner->m_taps.removeOne(this);
        m_owner = nullptr;
    }

    Failure failure() const override { return m_failure; }

    bool grabbed() const { return !m_held.isEmpty(); }

private:
    struct Held
    {
        int fd;
        QSocketNotifier *notifier;
    };

    bool grab(const QString &node)
    {
        const int fd = openDevice(node);
        if (fd < 0)
            return false;
        // A device already grabbed through another descriptor refuses with EBUSY.
        if (::ioctl(fd, EVIOCGRAB, 1) != 0) {
            // close may change errno, so the grab's error is saved and put back for the caller.
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        // The lambda captures the node rather than the descriptor, so drain finds the entry again
        // or ignores a node already released.
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, node] { drain(node); });
        m_held.insert(node, {fd, notifier});
        return true;
    }

    void release(const QString &node)
    {
        // Both callers pass a node known to be in m_held.
        const Held held = m_held.take(node);
        // The notifier goes before the descriptor it watches is closed.
        delete held.notifier;
        ::ioctl(held.fd, EVIOCGRAB, 0);
        ::close(held.fd);
    }

    void releaseAll()
    {
        // Cleared first, so a grabPlugged already queued does nothing.
        m_enabled = false;
        m_plugged.stop();
        delete m_watcher;
        m_watcher = nullptr;
        // The keys are copied because release removes entries while this loops.
        const QStringList nodes = m_held.keys();
        for (const QString &node : nodes)
            release(node);
    }

    // The grabbed keys come to us alone; they are read only to be dropped.
    void drain(const QString &node)
    {
        const auto it = m_held.constFind(node);
        if (it == m_held.constEnd())
            return;
        // Up to 64 events per read, repeated until the non-blocking read reports the queue empty
        // or fails.
        input_event events[64];
        ssize_t got;
        while ((got = ::read(it->fd, events, sizeof events)) > 0) {
        }
        // EAGAIN means empty and EINTR is harmless. Any other error drops only this node, and the
        // others stay grabbed.
        if (got < 0 && errno != EAGAIN && errno != EINTR)
            release(node); // unplugged: nothing left to hold
    }

    void watchForKeyboards()
    {
        m_watcher = new QFileSystemWatcher(this);
        m_watcher->addPath(QDir(m_root).filePath(QStringLiteral("dev/input")));
        // Each change to dev/input restarts the single-shot timer, giving udev time to set the new
        // node's group before it is opened.
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, &m_plugged, qOverload<>(&QTimer::start));
    }

    void grabPlugged()
    {
        if (!m_enabled)
            return;
        bool all = true;
        // Nodes already held are skipped. grab runs before the && so every new keyboard is tried,
        // and then any one failure ends the lock and is reported through disabledBySystem.
        for (const EvdevKeyboard &keyboard : findEvdevKeyboards(m_root)) {
            if (!m_held.contains(keyboard.node))
                all = grab(keyboard.node) && all;
        }
        if (!all) {
            releaseAll();
            emit disabledBySystem();
        }
    }

    EvdevKeyboardTaps *m_owner;
    QString m_root;
    QHash<QString, Held> m_held;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer m_plugged;
    bool m_enabled = false;
    Failure m_failure = Failure::Unknown;
};

EvdevKeyboardTaps::EvdevKeyboardTaps(QString root) : m_root(std::move(root)) {}

EvdevKeyboardTaps::~EvdevKeyboardTaps()
{
    // invalidate removes each tap from m_taps, so this loops over a copy.
    const QList<EvdevKeyboardTap *> taps = m_taps; // each one leaves the list
    for (EvdevKeyboardTap *tap : taps)
        tap->invalidate();
}

std::unique_ptr<KeyboardTap> EvdevKeyboardTaps::createTap()
{
    return std::make_unique<EvdevKeyboardTap>(this, m_root);
}

bool EvdevKeyboardTaps::holdsKeyboard() const
{
    return std::any_of(m_taps.begin(), m_taps.end(), [](EvdevKeyboardTap *tap) { return tap->grabbed(); });
}

bool EvdevKeyboardTaps::canOpenKeyboards() const
{
    const QList<EvdevKeyboard> keyboards = findEvdevKeyboards(m_root);
    // Each keyboard is opened and closed once; no keyboards gives false. A grab held elsewhere
    // does not show here, since open does not test it.
    return !keyboards.isEmpty() && std::all_of(keyboards.begin(), keyboards.end(), [](const EvdevKeyboard &k) {
        const int fd = openDevice(k.node);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    });
}
