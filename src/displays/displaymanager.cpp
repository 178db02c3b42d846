#include "displaymanager.h"

#include "ddc.h"
#include "platform/clock.h"
#include "platform/displayservices.h"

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

struct DisplayManager::DDCState
{
    explicit DDCState(const DisplayServices &api) : api(api) {}

    const DisplayServices &api;
    QMutex lock;
    QHash<uint32_t, std::shared_ptr<AVService>> services;
    QHash<uint32_t, float> pendingDDC;
    bool ddcRunning = false;
};

namespace {
// What a display shows when its level can't be read. A system display's
// level is single precision, so its fallback is too.
constexpr double fallbackLevel = 0.8;
constexpr double systemFallbackLevel = double(0.8f);
} // namespace

DisplayManager::DisplayManager(const DisplayServices &api, ScreenService &screens, Clock &clock, QObject *parent)
    : QObject(parent), m_api(api), m_screens(screens), m_clock(clock), m_ddc(std::make_shared<DDCState>(api))
{
    m_ddcQueue.setObjectName(QStringLiteral("com.tavlo.ddc"));
    m_ddcQueue.setMaxThreadCount(1);
}

DisplayManager::~DisplayManager()
{
    {
        QMutexLocker locker(&m_ddc->lock);
        m_ddc->pendingDDC.clear();
    }
    m_ddcQueue.waitForDone();
}

void DisplayManager::refresh()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &DisplayManager::refresh, Qt::QueuedConnection);
        return;
    }
    QList<DisplayBrightness> list;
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
            row.brightness = m_api.getBrightness && m_api.getBrightness(row.id, &level) == 0 ? double(level)
                                                                                               : systemFallbackLevel;
        } else if (!row.isBuiltin && service(row.id)) {
            row.backend = BrightnessBackend::DDC;
            row.brightness = fallbackLevel;
            if (const auto svc = service(row.id)) {
                const auto reading = DDC::read(m_api, *svc, DDC::luminance);
                if (reading && reading->max != 0)
                    row.brightness = std::min(double(reading->current) / reading->max, 1.0);
            }
        } else {
            row.backend = BrightnessBackend::Software;
            row.brightness = fallbackLevel;
        }
        list.append(row);
    }
    m_displays = list;
    emit displaysChanged();
    reconcileSync(false);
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
    switch (row->backend) {
    case BrightnessBackend::System:
        if (m_api.setBrightness)
            m_api.setBrightness(id, level);
        break;
    case BrightnessBackend::DDC:
        enqueueDDC(id, level);
        break;
    case BrightnessBackend::Software:
        m_screens.setTransferByFormula(id, 0, level, 1);
        break;
    }
}

std::shared_ptr<AVService> DisplayManager::service(uint32_t id)
{
    QMutexLocker locker(&m_ddc->lock);
    if (const auto it = m_ddc->services.constFind(id); it != m_ddc->services.constEnd())
        return *it;
    if (!m_api.serviceForDisplay || !m_api.avCreate)
        return nullptr;
    const uint32_t handle = m_api.serviceForDisplay(id);
    if (handle == 0)
        return nullptr;
    std::shared_ptr<AVService> created = m_api.avCreate(handle);
    if (created)
        m_ddc->services.insert(id, created);
    return created;
}

void DisplayManager::enqueueDDC(uint32_t id, float level)
{
    {
        QMutexLocker locker(&m_ddc->lock);
        m_ddc->pendingDDC.insert(id, level);
        if (m_ddc->ddcRunning)
            return;
        m_ddc->ddcRunning = true;
    }
    std::weak_ptr<DDCState> weak = m_ddc;
    m_ddcQueue.start([weak] { drainDDC(weak); });
}

void DisplayManager::drainDDC(const std::weak_ptr<DDCState> &weak)
{
    const std::shared_ptr<DDCState> state = weak.lock();
    if (!state)
        return;
    for (;;) {
        uint32_t id;
        float level;
        std::shared_ptr<AVService> svc;
        {
            QMutexLocker locker(&state->lock);
            if (state->pendingDDC.isEmpty()) {
                state->ddcRunning = false;
                return;
            }
            const auto it = state->pendingDDC.begin();
            id = it.key();
            level = it.value();
            state->pendingDDC.erase(it);
            svc = state->services.value(id);
        }
        if (!svc)
            continue;
        // Always the 0 to 100 scale, rounded half away from zero.
        const auto value = uint16_t(std::lround(double(level) * 100.0));
        DDC::write(state->api, *svc, DDC::luminance, value);
    }
}

int DisplayManager::pendingDDCCount() const
{
    QMutexLocker locker(&m_ddc->lock);
    return int(m_ddc->pendingDDC.size());
}

void DisplayManager::waitForDDC()
{
    m_ddcQueue.waitForDone();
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
            m_displays[i].brightness = double(level);
            emit displaysChanged();
        }
    }
    reconcileSync(false);
}

void DisplayManager::reconcileSync(bool force)
{
    if (!m_syncEnabled || m_displays.isEmpty())
        return;
    qsizetype leader = 0;
    for (qsizetype i = 0; i < m_displays.size(); ++i) {
        if (m_displays[i].isBuiltin) {
            leader = i;
            break;
        }
    }
    const double target = m_displays[leader].brightness;
    for (qsizetype i = 0; i < m_displays.size(); ++i) {
        if (i == leader || (!force && std::abs(m_displays[i].brightness - target) <= 0.02))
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
    const QList<DisplayBrightness> rows = m_displays;
    for (const DisplayBrightness &row : rows) {
        if (row.isBuiltin)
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
