/*
 * Keeps the list of displays, each with its brightness level and the backend that changes it, and
 * carries every level change out through apply. refresh rebuilds the rows from the screen service
 * and gives each display the first backend, in preference order, that supports it. Displays of a
 * slow backend are read asynchronously: startReads asks one backend at a time, and readsEnded
 * publishes the answers. With sync on, a shared level derived from the leader's calibration is
 * turned into each display's own level. recheckMonitors marks slow monitors whose next read is
 * compared with the level kept in m_kept; one that differs is set back.
 */
#include "displaymanager.h"

#include "ddcbackend.h"
#include "platform/clock.h"
#include "platform/displayservices.h"
#include "platform/logging.h"
#include "softwarebackend.h"
#include "systembackend.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <utility>

using namespace std::chrono_literals;

namespace {
// What a display shows when it is set back with no level saved.
constexpr double fallbackLevel = 0.8;
// A woken monitor answers a moment later; a burst of events makes one check.
constexpr auto checkDelay = 2s;
// A monitor that did not answer the check is asked again, this many times.
constexpr auto checkRetryDelay = 5s;
// With the first check this makes at most three attempts: readsEnded restarts the check timer only
// while m_checkTries is below this, and only while a checked monitor with a kept level is still
// unanswered.
constexpr int checkRetries = 2;
// Within this of the level kept, a monitor is where it was left.
constexpr double keptTolerance = 0.02;
} // namespace

// The order of the pushes below is the preference order that refresh walks: System, then DDC, then
// Software.
DisplayManager::DisplayManager(const DisplayServices &api, ScreenService &screens, Clock &clock, QObject *parent)
    : QObject(parent), m_screens(screens), m_clock(clock), m_ddcQueue(api)
{
    // The first that supports a display dims it.
    m_backends.push_back(std::make_unique<SystemBackend>(api));
    auto ddc = std::make_unique<DDCBackend>(m_ddcQueue, clock);
    // A plain pointer taken before the move; m_backends owns the object, and the pointer lives as
    // long as the manager does.
    m_ddc = ddc.get();
    m_backends.push_back(std::move(ddc));
    m_backends.push_back(std::make_unique<SoftwareBackend>(screens));
}

DisplayManager::~DisplayManager() = default;

// Returns the first backend of that kind. refresh sets each row's backend from chosen->kind(), so
// a row's kind always names a backend in this list.
DisplayBackend *DisplayManager::backend(BrightnessBackend::Backend kind) const
{
    for (const auto &backend : m_backends)
        if (backend->kind() == kind)
            return backend.get();
    return nullptr;
}

void DisplayManager::refresh()
{
    // When called from another thread, the call is posted to the manager's thread and this returns
    // at once; the listing happens there later.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &DisplayManager::refresh, Qt::QueuedConnection);
        return;
    }
    // Until its read ends, a slow backend's display keeps its last level.
    QHash<uint32_t, DisplayBrightness> lastSlow;
    // Slow rows are saved before the list is replaced, so a display whose read has not ended yet
    // can keep its level.
    for (const DisplayBrightness &row : std::as_const(m_displays))
        if (backend(row.backend)->slow())
            lastSlow.insert(row.id, row);

    QList<DisplayBrightness> list;
    QSet<uint32_t> toRead;
    const QList<ScreenService::Screen> screens = m_screens.screens();
    for (const ScreenService::Screen &screen : screens) {
        // A screen without a number has no id to key a row by, so it gets no row.
        if (!screen.number)
            continue;
        DisplayBrightness row;
        row.id = *screen.number;
        row.name = screen.name;
        // A screen without an identity is known by its name, for calibrations and kept levels
        // alike.
        row.identity = screen.identity.isEmpty() ? screen.name : screen.identity;
        const Calibration calibration = m_calibrations.value(row.identity);
        row.low = calibration.low;
        row.high = calibration.high;
        row.isBuiltin = m_screens.isBuiltin(row.id);
        // Starts at the last backend in case none matches; the loop stops at the first one that
        // supports the display.
        DisplayBackend *chosen = m_backends.back().get(); // the last dims any display
        for (const auto &backend : m_backends) {
            if (backend->supports(row.id, row.isBuiltin)) {
                chosen = backend.get();
                break;
            }
        }
        row.backend = chosen->kind();
        row.badge = chosen->badge();
        if (chosen->slow()) {
            const auto last = lastSlow.constFind(row.id);
            // The previous level is used only if the backend is the same. A monitor that moved
            // from Software to DDC takes its kept level instead, or the backend's fallback when
            // there is none.
            row.brightness = last != lastSlow.constEnd() && last->backend == row.backend
                                 ? last->brightness
                                 : m_kept.value(row.identity, chosen->fallback());
            toRead.insert(row.id);
            // m_checkListed is set by recheckMonitors, so every slow monitor in this one listing,
            // including one just plugged in, gets checked. It is cleared below after this single
            // listing.
            if (m_checkListed)
                m_checks.insert(row.identity);
        } else {
            row.brightness = chosen->read(row.id).value_or(chosen->fallback());
        }
        list.append(row);
    }
    m_checkListed = false;
    m_displays = list;
    // Replaces the set rather than adding to it: a display awaited by an earlier refresh but no
    // longer listed is no longer awaited.
    m_awaitingRead = toRead;
    updateLinkNote();
    emit displaysChanged();
    // Rows still awaiting a read are skipped here; readsEnded reconciles them once they are known.
    reconcileSync(false);
    // While a read runs, the new ids wait. readsEnded calls startReads when that read is done.
    if (!m_readRunning)
        startReads();
}

void DisplayManager::updateLinkNote()
{
    QString note;
    for (const DisplayBrightness &row : std::as_const(m_displays)) {
        // Only displays that are neither built in nor on DDC can carry a link problem note; the
        // first problem found sets it.
        if (row.isBuiltin || row.backend == BrightnessBackend::DDC)
            continue;
        QString device;
        const LinkProblem problem = m_ddcQueue.problem(row.id, &device);
        if (problem == LinkProblem::NoDriver)
            note = tr("DDC/CI monitors need the i2c-dev module: sudo modprobe i2c-dev");
        else if (problem == LinkProblem::NoAccess)
            note = tr("No access to %1 for DDC/CI: install Tavlo or join the i2c group").arg(device);
        if (!note.isEmpty())
            break;
    }
    // The signal is emitted only when the note's text changes.
    if (note == m_linkNote)
        return;
    m_linkNote = note;
    emit linkNoteChanged();
}

// For each backend, in order, this gathers the awaited ids whose rows use it. Ids the backend will
// not read leave m_awaitingRead and keep their current level. It stops at the first backend that
// started a read, which sets m_readRunning.
void DisplayManager::startReads()
{
    // One read at a time: the displays of another slow backend wait for the
    // next.
    for (const auto &reader : m_backends) {
        QList<uint32_t> ids;
        for (uint32_t id : std::as_const(m_awaitingRead)) {
            const auto row = std::find_if(m_displays.cbegin(), m_displays.cend(),
                                          [id](const DisplayBrightness &r) { return r.id == id; });
            if (row != m_displays.cend() && row->backend == reader->kind())
                ids.append(id);
        }
        if (ids.isEmpty())
            continue;
        const QList<uint32_t> reads =
            reader->readLater(ids, this, [this](const DisplayBackend::Levels &levels) { readsEnded(levels); });
        for (uint32_t id : std::as_const(ids))
            if (!reads.contains(id))
                m_awaitingRead.remove(id);
        if (!reads.isEmpty()) {
            m_readRunning = true;
            return;
        }
    }
}

void DisplayManager::readsEnded(const DisplayBackend::Levels &levels)
{
    m_readRunning = false;
    bool changed = false;
    bool unanswered = false;
    QList<QPair<uint32_t, double>> setBack;
    for (DisplayBrightness &row : m_displays) {
        const auto it = levels.constFind(row.id);
        // remove returns false for an id no longer awaited, because apply set a level after the
        // read began or a later refresh dropped it; that answer is then ignored.
        if (it == levels.constEnd() || !m_awaitingRead.remove(row.id))
            continue;
        const bool check = m_checks.contains(row.identity);
        // A display that did not answer stays at the last level known: the
        // one Tavlo set, or read before.
        if (!it->has_value()) {
            // The monitor stays in m_checks, so the retry below checks it again.
            unanswered = unanswered || (check && m_kept.contains(row.identity));
            continue;
        }
        const double level = **it;
        if (check) {
            m_checks.remove(row.identity);
            const auto kept = m_kept.constFind(row.identity);
            // For example, kept 0.50 and read 0.80 differ by 0.30, so the monitor is set back to
            // 0.50; a read of 0.51 is within 0.02, so it is accepted and becomes the new kept
            // level.
            if (kept != m_kept.constEnd() && std::abs(level - *kept) > keptTolerance) {
                qCInfo(lcDisplays).noquote() << row.name << "came back at" << level << "and is set back to" << *kept;
                setBack.append({row.id, *kept});
                continue;
            }
        }
        row.brightness = level;
        // A level read from the monitor becomes the one to keep.
        m_kept.insert(row.identity, level);
        changed = true;
    }
    if (changed) {
        emit displaysChanged();
        reconcileSync(false);
    }
    for (const auto &[id, level] : std::as_const(setBack)) {
        // apply stores the level in m_kept and drops the monitor from m_checks, so it is set back
        // once.
        updateModel(id, level);
        apply(id, level);
    }
    // m_checkTimer exists only once recheckMonitors has run; when it fires it calls checkMonitors,
    // which lists the displays again.
    if (unanswered && m_checkTries < checkRetries && m_checkTimer) {
        ++m_checkTries;
        m_checkTimer->start(checkRetryDelay, false, 1s);
    }
    // Displays listed by a refresh while this read ran.
    if (!m_awaitingRead.isEmpty())
        startReads();
}

void DisplayManager::setBrightness(double value, quint32 id)
{
    // std::min passes NaN through, so the isnan test below turns NaN into 0.
    value = std::min(value, 1.0);
    if (value < 0 || std::isnan(value))
        value = 0;
    const auto row = std::find_if(m_displays.cbegin(), m_displays.cend(),
                                  [id](const DisplayBrightness &r) { return r.id == id; });
    if (row == m_displays.cend())
        return;
    if (!m_syncEnabled) {
        updateModel(id, value);
        apply(id, value);
        return;
    }
    // The display's level moves the shared level; every display, this one
    // too, takes its own level for it.
    const Calibration calibration = calibrationOf(*row);
    const double shared = calibration.sharedFor(value);
    const double own = calibration.levelFor(shared);
    updateModel(id, own);
    apply(id, own);
    // The loop runs over a copy, since updateModel and apply change m_displays and emit
    // displaysChanged while it runs.
    const QList<DisplayBrightness> rows = m_displays;
    for (const DisplayBrightness &other : rows) {
        // Displays darkened by the blackout stay dark while sync moves the others.
        if (other.id == id || m_blackedOut.contains(other.id))
            continue;
        const double level = calibrationOf(other).levelFor(shared);
        updateModel(other.id, level);
        apply(other.id, level);
    }
}

double DisplayManager::sharedLevel() const
{
    // With no displays the shared level is 0.
    const qsizetype leader = leaderIndex();
    if (leader < 0)
        return 0;
    return calibrationOf(m_displays[leader]).sharedFor(m_displays[leader].brightness);
}

void DisplayManager::setSharedLevel(double level)
{
    // NaN becomes 0; anything else is clamped to 0..1.
    level = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    const QList<DisplayBrightness> rows = m_displays;
    for (const DisplayBrightness &row : rows) {
        if (m_blackedOut.contains(row.id))
            continue;
        const double own = calibrationOf(row).levelFor(level);
        updateModel(row.id, own);
        apply(row.id, own);
    }
}

Calibration DisplayManager::calibrationOf(const DisplayBrightness &row) const
{
    // A monitor with no stored calibration gets a default-constructed one, since defaults are
    // never stored.
    return m_calibrations.value(row.identity);
}

void DisplayManager::setCalibration(quint32 id, int low, int high)
{
    for (const DisplayBrightness &row : std::as_const(m_displays)) {
        if (row.id == id) {
            setCalibrationOf(row.identity, Calibration::make(low, high));
            return;
        }
    }
}

void DisplayManager::resetCalibration(quint32 id)
{
    for (const DisplayBrightness &row : std::as_const(m_displays)) {
        if (row.id == id) {
            setCalibrationOf(row.identity, {});
            return;
        }
    }
}

void DisplayManager::setCalibrationOf(const QString &identity, Calibration calibration)
{
    // Setting the calibration a monitor already has changes nothing and emits nothing.
    if (calibration == m_calibrations.value(identity))
        return;
    // What the displays share stays; the display shows it its new way.
    const double shared = sharedLevel();
    if (calibration.isDefault())
        m_calibrations.remove(identity);
    else
        m_calibrations.insert(identity, calibration);
    QList<uint32_t> moved;
    for (DisplayBrightness &row : m_displays) {
        if (row.identity != identity)
            continue;
        row.low = calibration.low;
        row.high = calibration.high;
        // With sync off, or while blacked out, only low and high change; the display's level stays
        // where it is.
        if (m_syncEnabled && !m_blackedOut.contains(row.id))
            moved.append(row.id);
    }
    emit displaysChanged();
    emit calibrationsChanged();
    for (uint32_t id : std::as_const(moved)) {
        updateModel(id, calibration.levelFor(shared));
        apply(id, calibration.levelFor(shared));
    }
}

void DisplayManager::setCalibrations(const QHash<QString, Calibration> &calibrations)
{
    m_calibrations.clear();
    for (auto it = calibrations.constBegin(); it != calibrations.constEnd(); ++it) {
        // Saved values pass through make again, and those that come out as the default are
        // dropped.
        const Calibration calibration = Calibration::make(it->low, it->high);
        if (!calibration.isDefault())
            m_calibrations.insert(it.key(), calibration);
    }
    // Rows take the new bounds, but no level is applied here.
    for (DisplayBrightness &row : m_displays) {
        const Calibration calibration = calibrationOf(row);
        row.low = calibration.low;
        row.high = calibration.high;
    }
    emit displaysChanged();
    emit calibrationsChanged();
}

void DisplayManager::recheckMonitors()
{
    // Marks the slow monitors listed now; m_checkListed covers those that the next listing adds.
    for (const DisplayBrightness &row : std::as_const(m_displays))
        if (backend(row.backend)->slow())
            m_checks.insert(row.identity);
    m_checkListed = true;
    m_checkTries = 0;
    // Created once, on first use. Restarting it on each call lets a burst of events lead to a
    // single check.
    if (!m_checkTimer) {
        m_checkTimer = m_clock.createTimer();
        connect(m_checkTimer.get(), &Timer::fired, this, &DisplayManager::checkMonitors);
    }
    m_checkTimer->start(checkDelay, false, 500ms);
}

void DisplayManager::checkMonitors()
{
    // Listed again: a monitor plugged in may be a new row.
    refresh();
}

void DisplayManager::updateModel(uint32_t id, double value)
{
    // Updates the first row with this id and emits one signal for each update.
    for (DisplayBrightness &row : m_displays) {
        if (row.id == id) {
            row.brightness = value;
            emit displaysChanged();
            return;
        }
    }
}

void DisplayManager::apply(uint32_t id, double value)
{
    const auto row = std::find_if(m_displays.cbegin(), m_displays.cend(),
                                  [id](const DisplayBrightness &r) { return r.id == id; });
    if (row == m_displays.cend())
        return;
    // What is set now outdates a read still on its way.
    m_awaitingRead.remove(id);
    DisplayBackend *chosen = backend(row->backend);
    // A level set on a slow monitor becomes the one to keep and ends any check pending on it, so a
    // check never undoes the user's own choice.
    if (chosen->slow()) {
        m_kept.insert(row->identity, std::clamp(value, 0.0, 1.0));
        m_checks.remove(row->identity);
    }
    chosen->write(id, std::clamp(value, 0.0, 1.0));
}

int DisplayManager::pendingDDCCount() const
{
    // Writes still queued, plus the levels the DDC backend holds back for their display's turn.
    return m_ddcQueue.pendingWrites() + m_ddc->heldBack();
}

bool DisplayManager::readsPending() const
{
    return m_readRunning || !m_awaitingRead.isEmpty();
}

void DisplayManager::waitForDDC(bool heldBack)
{
    const bool here = QThread::currentThread() == thread();
    for (;;) {
        // Off the manager's thread it waits once and returns, because the reads' answers are
        // delivered on the manager's thread.
        if (here && heldBack)
            m_ddc->sendHeldBack();
        m_ddcQueue.waitForDone();
        if (!here)
            return;
        // Deliver the reads' answers, which may queue writes or more reads.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        // readsEnded may start another read or queue set-backs, so the loop goes on until no read
        // is running, then sends and waits one last time.
        if (!m_readRunning) {
            if (heldBack)
                m_ddc->sendHeldBack();
            m_ddcQueue.waitForDone();
            return;
        }
    }
}

void DisplayManager::startLiveUpdates()
{
    // Calling this again while updates are running does nothing.
    if (m_liveTimer)
        return;
    m_liveTimer = m_clock.createTimer();
    connect(m_liveTimer.get(), &Timer::fired, this, &DisplayManager::refreshLive);
    m_liveTimer->start(500ms, true, 200ms);
}

void DisplayManager::stopLiveUpdates()
{
    // Destroying the timer stops the ticks, and liveUpdatesRunning turns false.
    m_liveTimer.reset();
}

void DisplayManager::screensReconfigured()
{
    // A monitor plugged in may come at a level of its own; marked before the
    // listing below reads it.
    recheckMonitors();
    // Either way, the check timer started above calls refresh after checkDelay.
    if (m_liveTimer)
        refresh();
}

void DisplayManager::refreshLive()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &DisplayManager::refreshLive, Qt::QueuedConnection);
        return;
    }
    // One publication a tick, also when nothing changed.
    bool read = false;
    const qsizetype count = m_displays.size();
    for (qsizetype i = 0; i < count && i < m_displays.size(); ++i) {
        const std::optional<double> level = backend(m_displays[i].backend)->read(m_displays[i].id);
        if (level) {
            m_displays[i].brightness = *level;
            read = true;
        }
    }
    if (read)
        emit displaysChanged();
    // Runs on every tick, so a display moved outside the manager is brought back in line with the
    // leader under sync.
    reconcileSync(false);
}

qsizetype DisplayManager::leaderIndex() const
{
    // The leader is the first built-in row, else the first row; -1 when the list is empty.
    for (qsizetype i = 0; i < m_displays.size(); ++i) {
        if (m_displays[i].isBuiltin)
            return i;
    }
    return m_displays.isEmpty() ? -1 : 0;
}

void DisplayManager::reconcileSync(bool force)
{
    const qsizetype leader = leaderIndex();
    if (!m_syncEnabled || leader < 0)
        return;
    const double shared = sharedLevel();
    for (qsizetype i = 0; i < m_displays.size(); ++i) {
        const double target = calibrationOf(m_displays[i]).levelFor(shared);
        // The leader is never moved. force drops the 0.02 tolerance and the awaiting-read test,
        // but blacked-out displays are still skipped.
        if (i == leader || (!force && std::abs(m_displays[i].brightness - target) <= 0.02))
            continue;
        // Blacked out: dark until the blackout ends.
        if (m_blackedOut.contains(m_displays[i].id))
            continue;
        // Its level is still being read: decided when the read ends.
        if (!force && m_awaitingRead.contains(m_displays[i].id))
            continue;
        m_displays[i].brightness = target;
        emit displaysChanged();
        apply(m_displays[i].id, target);
    }
}

void DisplayManager::setSyncEnabled(bool on)
{
    if (on == m_syncEnabled)
        return;
    m_syncEnabled = on;
    emit syncEnabledChanged();
    // Turning sync on pulls every display to the leader's shared level at once; turning it off
    // leaves the levels as they are.
    if (on)
        reconcileSync(true);
}

void DisplayManager::toggleBlackout()
{
    m_blackout = !m_blackout;
    emit blackoutChanged();
    // The leader is spared even when it is not built in: it may be the only
    // screen showing the panel. On a desktop of one screen every row may be
    // that screen, so none goes dark.
    const qsizetype leader = leaderIndex();
    // leaderId is only compared when leader >= 0, so 0 never matches a real row by mistake.
    const uint32_t leaderId = leader < 0 ? 0 : m_displays[leader].id;
    const bool alone = m_screens.screenCount() < 2;
    // The darkened set starts empty again; its old contents decide which rows a single-screen
    // blackout end restores.
    const QSet<uint32_t> wasDark = std::exchange(m_blackedOut, {});
    const QList<DisplayBrightness> rows = m_displays;
    for (const DisplayBrightness &row : rows) {
        if (row.isBuiltin || (leader >= 0 && row.id == leaderId))
            continue;
        double target;
        if (m_blackout) {
            // On a single screen the blackout flag flips, but nothing goes dark.
            if (alone)
                continue;
            m_savedBrightness.insert(row.id, row.brightness);
            m_blackedOut.insert(row.id);
            target = 0;
        } else {
            if (alone && !wasDark.contains(row.id))
                continue;
            // A display with no saved level comes back at fallbackLevel, 0.8.
            target = m_savedBrightness.value(row.id, fallbackLevel);
        }
        updateModel(row.id, target);
        apply(row.id, target);
    }
}

void DisplayManager::restoreSoftwareBrightness()
{
    // Every backend restores what it changed; the software one puts back its transfer ramps and
    // forgets the levels it applied.
    for (const auto &backend : m_backends)
        backend->restore();
}
