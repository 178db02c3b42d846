#include "inhibitors.h"

#include "platform/logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace {

// How long a bus call may take before libdbus drops its answer.
constexpr int lateAnswerTimeoutMs = 10 * 60 * 1000;

} // namespace

Inhibitors::Inhibitors(QDBusConnection bus, bool useX11, QObject *parent)
    : PowerAssertions(parent), m_bus(std::move(bus))
{
    m_services = {{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                   QStringLiteral("org.freedesktop.ScreenSaver")},
                  {QStringLiteral("org.freedesktop.PowerManagement"),
                   QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                   QStringLiteral("org.freedesktop.PowerManagement.Inhibit")}};
    for (Service &service : m_services)
        watch(service);

    if (useX11) {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x)) {
            xcb_disconnect(m_x);
            m_x = nullptr;
        } else {
            const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_x, &xcb_screensaver_id);
            m_xScreenSaver = ext && ext->present;
        }
    }
}

Inhibitors::~Inhibitors()
{
    // The server drops the suspension with the connection.
    if (m_x)
        xcb_disconnect(m_x);
}

void Inhibitors::watch(Service &service)
{
    if (!m_bus.isConnected())
        return;
    const QString name = service.name;
    auto *watcher = new QDBusServiceWatcher(name, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this, name](const QString &, const QString &, const QString &owner) {
                serviceChanged(name, !owner.isEmpty(), true);
            });
    // Whether it runs now, asked without waiting for the answer.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << name;
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, name, call] {
        QDBusPendingReply<bool> reply = *call;
        if (!reply.isError() && reply.value())
            serviceChanged(name, true, false);
        call->deleteLater();
    });
}

const Inhibitors::Service *Inhibitors::service(const QString &name) const
{
    for (const Service &s : m_services) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

void Inhibitors::serviceChanged(const QString &name, bool running, bool newOwner)
{
    for (Service &s : m_services) {
        if (s.name != name || (s.running && running && !newOwner))
            continue;
        s.running = running;
        // A service that (re)starts knows nothing of what we hold: the old
        // cookies died with its old owner, so ask it afresh.
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            it->cookies.remove(name);
            if (running)
                inhibit(it.key(), s, it->reason);
        }
    }
}

QStringList Inhibitors::services() const
{
    QStringList running;
    for (const Service &s : m_services) {
        if (s.running)
            running.append(s.name);
    }
    return running;
}

int Inhibitors::createAssertion(const QVariantMap &properties, uint32_t &id)
{
    const QString reason = properties.value(QStringLiteral("AssertName")).toString();
    bool took = false;
    const uint32_t mine = m_next++;
    m_held.insert(mine, {{}, {}, reason});
    for (const Service &service : std::as_const(m_services)) {
        if (service.running) {
            inhibit(mine, service, reason);
            took = true;
        }
    }
    if (m_xScreenSaver) {
        suspendX(true);
        took = true;
    }
    if (!took) {
        m_held.remove(mine);
        return 1;
    }
    id = mine;
    return 0;
}

void Inhibitors::inhibit(uint32_t id, const Service &service, const QString &reason)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service.name, service.path, service.interface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Tavlo") << reason;
    const quint64 request = m_nextRequest++;
    m_held[id].waiting.insert(request);
    // The call itself waits far longer than we do, so that a cookie that
    // comes after we gave up still reaches us and can be given back.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, lateAnswerTimeoutMs), this);
    const QString name = service.name;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, request, name, watcher] {
        QDBusPendingReply<uint32_t> reply = *watcher;
        watcher->deleteLater();
        if (reply.isError())
            qCInfo(lcPower).noquote() << name << "refused to inhibit:" << reply.error().message();
        takeAnswer(id, request, name, reply.isError() ? std::nullopt : std::optional<uint32_t>(reply.value()));
        emit answered();
    });
    QTimer::singleShot(m_answerTimeout, this, [this, id, request] { giveUp(id, request); });
}

void Inhibitors::takeAnswer(uint32_t id, quint64 request, const QString &service, std::optional<uint32_t> cookie)
{
    auto held = m_held.find(id);
    if (held == m_held.end() || !held->waiting.remove(request)) {
        // Released or given up before the answer came: give it back at once.
        if (cookie)
            uninhibit(service, *cookie);
        return;
    }
    if (cookie)
        held->cookies.insert(service, *cookie);
    loseIfEmpty(id);
}

void Inhibitors::giveUp(uint32_t id, quint64 request)
{
    auto held = m_held.find(id);
    if (held != m_held.end() && held->waiting.remove(request))
        loseIfEmpty(id);
}

void Inhibitors::loseIfEmpty(uint32_t id)
{
    const auto held = m_held.constFind(id);
    // The X suspension holds by itself; a restarted service may still answer.
    if (held == m_held.cend() || m_xScreenSaver || !held->cookies.isEmpty() || !held->waiting.isEmpty())
        return;
    m_held.erase(held);
    emit lost(id);
}

void Inhibitors::uninhibit(const QString &service, uint32_t cookie)
{
    const Service *s = this->service(service);
    if (!s)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(s->name, s->path, s->interface, QStringLiteral("UnInhibit"));
    call << cookie;
    m_bus.send(call);
}

void Inhibitors::releaseAssertion(uint32_t id)
{
    const auto held = m_held.find(id);
    if (held == m_held.end())
        return;
    for (auto it = held->cookies.cbegin(); it != held->cookies.cend(); ++it)
        uninhibit(it.key(), it.value());
    m_held.erase(held);
    if (m_xScreenSaver)
        suspendX(false);
}

void Inhibitors::suspendX(bool suspend)
{
    // One suspension for all our assertions: the first takes it, the last
    // gives it back.
    if (suspend ? m_xSuspends++ > 0 : --m_xSuspends > 0)
        return;
    xcb_screensaver_suspend(m_x, suspend ? 1 : 0);
    xcb_flush(m_x);
}
