#include "displaymanager.h"

#include "ddc.h"
#include "platform/clock.h"
#include "platform/displayservices.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>

using namespace std::chrono_literals;

namespace BrightnessBackend {
QString badge(Backend backend)
{
    switch (backend) {
    case System: return QStringLiteral("System");
    case DDC: return QStringLiteral("DDC");
    case Software: return QStringLiteral("Software");
    }
    return {};
}
} // namespace BrightnessBackend

namespace {
// What a display shows when its level can't be read. A system display's
// level is single precision, so its fallback is too.
constexpr double fallbackLevel = 0.8;
constexpr double systemFallbackLevel = double(0.8f);
} // namespace

DisplayManager::DisplayManager(const DisplayServices &api, ScreenService &screens, Clock &clock, QObject *parent)
    : QObject(parent), m_api(api), m_screens(screens), m_clock(clock), m_ddcQueue(api)
{
}

DisplayManager::~DisplayManager() = default;

void DisplayManager::refresh()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &DisplayManager::refresh, Qt::QueuedConnection);
        return;
    }
    QHash<uint32_t, double> lastDDC;
    for (const DisplayBrightness &row : std::as_const(m_displays))
        if (row.backend == BrightnessBackend::DDC)
            lastDDC.insert(row.id, row.brightness);

    QList<DisplayBrightness> list;
    QSet<uint32_t> toRead;
    const QList<ScreenService::Screen> screens = m_screens.screens();
    for (const ScreenService::Screen &screen : screens) {
        if (!screen.number)
            continue;
        DisplayBrightness row;
        row.id = *screen.number;
        row.name = screen.name;
        row.isBuiltin = m_screens.isBuiltin(row.id);
        if (m_api.canChange && m_api.canChange(row.id)) {
            row.backend = BrightnessBackend::System;
            float level = 0;
            row.brightness = m_api.getBrightness && m_api.getBrightness(row.id, &level) == 0
                                 ? shownLevel(row.id, level)
                                 : systemFallbackLevel;
        } else if (!row.isBuiltin && m_ddcQueue.service(row.id)) {
            // Read on the DDC queue: a monitor that does not answer must not
            // hold the panel. Until the read ends a monitor keeps its last level.
            row.backend = BrightnessBackend::DDC;
            row.brightness = lastDDC.value(row.id, fallbackLevel);
            toRead.insert(row.id);
        } else {
            row.backend = BrightnessBackend::Software;
            row.brightness = fallbackLevel;
        }
        list.append(row);
    }
    m_displays = list;
    m_awaitingRead = toRead;
    emit displaysChanged();
    reconcileSync(false);
    if (!m_readRunning)
        startReads();
}

void DisplayManager::startReads()
{
    QList<uint32_t> reads;
    for (auto it = m_awaitingRead.begin(); it != m_awaitingRead.end();) {
        if (m_ddcQueue.hasService(*it)) {
            reads.append(*it);
            ++it;
        } else {
            it = m_awaitingRead.erase(it);
        }
    }
    if (reads.isEmpty())
        return;
    m_readRunning = true;
    m_ddcQueue.read(reads, this, [this](const DDCQueue::Readings &results) { readsEnded(results); });
}

void DisplayManager::readsEnded(const DDCQueue::Readings &results)
{
    m_readRunning = false;
    bool changed = false;
    for (DisplayBrightness &row : m_displays) {
        const auto it = results.constFind(row.id);
        if (it == results.constEnd() || !m_awaitingRead.contains(row.id))
            continue;
        const std::optional<DDC::Reading> &reading = *it;
        row.brightness = reading && reading->max != 0 ? std::min(double(reading->current) / reading->max, 1.0)
                                                      : fallbackLevel;
        m_awaitingRead.remove(row.id);
        changed = true;
    }
    if (changed) {
        emit displaysChanged();
        reconcileSync(false);
    }
    // Monitors listed by a refresh while this read ran.
    if (!m_awaitingRead.isEmpty())
        startReads();
}

double DisplayManager::shownLevel(uint32_t id, float level)
{
    // A backlight with few steps gives back a level near the one chosen;
    // while it holds what Tavlo wrote, show what the user chose.
    const auto it = m_written.constFind(id);
    if (it != m_written.constEnd() && it->level == level)
        return it->value;
    m_written.remove(id);
    return double(level);
}

void DisplayManager::setBrightness(double value, quint32 id)
{
    value = std::min(value, 1.0);
    if (value < 0 || std::isnan(value))
        value = 0;
    updateModel(id, value);
    apply(id, value);
    if (m_syncEnabled) {
        const QList<DisplayBrightness> rows = m_displays;
        for (const DisplayBrightness &row : rows) {
            if (row.id == id)
                continue;
            updateModel(row.id, value);
            apply(row.id, value);
        }
    }
}

void DisplayManager::updateModel(uint32_t id, double value)
{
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
    const float level = float(std::clamp(value, 0.0, 1.0));
    // What is set now outdates a read still on its way.
    m_awaitingRead.remove(id);
    switch (row->backend) {
    case BrightnessBackend::System:
        if (m_api.setBrightness) {
            m_api.setBrightness(id, level);
            m_written.insert(id, {std::clamp(value, 0.0, 1.0), level});
        }
        break;
    case BrightnessBackend::DDC:
        m_ddcQueue.write(id, level);
        break;
    case BrightnessBackend::Software:
        m_screens.setTransferByFormula(id, 0, level, 1);
        break;
    }
}

int DisplayManager::pendingDDCCount() const
{
    return m_ddcQueue.pendingWrites();
}

bool DisplayManager::readsPending() const
{
    return m_readRunning || !m_awaitingRead.isEmpty();
}

void DisplayManager::waitForDDC()
{
    const bool here = QThread::currentThread() == thread();
    for (;;) {
        m_ddcQueue.waitForDone();
        if (!here)
            return;
        // Deliver the reads' answers, which may queue writes or more reads.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (!m_readRunning) {
            m_ddcQueue.waitForDone();
            return;
        }
    }
}

void DisplayManager::startLiveUpdates()
{
    if (m_liveTimer)
        return;
    m_liveTimer = m_clock.createTimer();
    connect(m_liveTimer.get(), &Timer::fired, this, &DisplayManager::refreshLive);
    m_liveTimer->start(500ms, true, 200ms);
}

void DisplayManager::stopLiveUpdates()
{
    m_liveTimer.reset();
}

void DisplayManager::screensReconfigured()
{
    if (m_liveTimer)
        refresh();
}

void DisplayManager::refreshLive()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &DisplayManager::refreshLive, Qt::QueuedConnection);
        return;
    }
    const qsizetype count = m_displays.size();
    for (qsizetype i = 0; i < count && i < m_displays.size(); ++i) {
        if (m_displays[i].backend != BrightnessBackend::System || !m_api.getBrightness)
            continue;
        float level = 0;
        if (m_api.getBrightness(m_displays[i].id, &level) == 0) {
            m_displays[i].brightness = shownLevel(m_displays[i].id, level);
            emit displaysChanged();
        }
    }
    reconcileSync(false);
}

qsizetype DisplayManager::leaderIndex() const
{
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
    const double target = m_displays[leader].brightness;
    for (qsizetype i = 0; i < m_displays.size(); ++i) {
        if (i == leader || (!force && std::abs(m_displays[i].brightness - target) <= 0.02))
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
    if (on)
        reconcileSync(true);
}

void DisplayManager::toggleBlackout()
{
    m_blackout = !m_blackout;
    emit blackoutChanged();
    // The leader is spared even when it is not built in: it may be the only
    // screen showing the panel.
    const qsizetype leader = leaderIndex();
    const uint32_t leaderId = leader < 0 ? 0 : m_displays[leader].id;
    const QList<DisplayBrightness> rows = m_displays;
    for (const DisplayBrightness &row : rows) {
        if (row.isBuiltin || (leader >= 0 && row.id == leaderId))
            continue;
        double target;
        if (m_blackout) {
            m_savedBrightness.insert(row.id, row.brightness);
            target = 0;
        } else {
            target = m_savedBrightness.value(row.id, fallbackLevel);
        }
        updateModel(row.id, target);
        apply(row.id, target);
    }
}

void DisplayManager::restoreSoftwareBrightness()
{
    m_screens.restoreTransfers();
}
