/*
 * Keeps the screen or computer awake by asking D-Bus services to inhibit, and also suspends the X
 * screensaver for display assertions. Three services are known, each listed with the assertion
 * types it covers. Service watchers track which of them run, and a restart makes every held
 * assertion of its types ask again. createAssertion records a Held entry and sends the Inhibit
 * calls. Each answer or timeout then updates that entry's tokens and pending requests, and an
 * entry left with neither is dropped and reported as lost. An answer for an assertion that is no
 * longer waiting is given straight back.
 */
#include "inhibitors.h"

#include "lidswitch.h"
#include "platform/logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace {

// How long a bus call may take before libdbus drops its answer.
constexpr int lateAnswerTimeoutMs = 10 * 60 * 1000;

const QString logindName = QStringLiteral("org.freedesktop.login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

// What logind is asked to block for an assertion type.
QString logindWhat(const QString &type)
{
    // Only the lid and system types are sent to logind. The lid blocks lid-switch handling, and
    // anything else blocks sleep and idle.
    return type == QLatin1String(AssertionType::lid) ? QStringLiteral("handle-lid-switch")
                                                     : QStringLiteral("sleep:idle");
}

} // namespace

bool Inhibitors::Service::isLogind() const
{
    return name == logindName;
}

Inhibitors::Inhibitors(QDBusConnection session, QDBusConnection system, bool useX11, const QString &root,
                       QObject *parent)
    : PowerAssertions(parent), m_lid(hasLidSwitch(root))
{
    const QString display = QLatin1String(AssertionType::display);
    const QString computer = QLatin1String(AssertionType::system);
    // Each entry gives the bus name, object path, interface, bus and the assertion types that
    // service covers.
    m_services = {{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                   QStringLiteral("org.freedesktop.ScreenSaver"), session, {display}},
                  // The power manager's inhibitor keeps the computer from
                  // sleeping; the screen may still blank.
                  {QStringLiteral("org.freedesktop.PowerManagement"),
                   QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                   QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), session, {display, computer}},
                  {logindName, QStringLiteral("/org/freedesktop/login1"), logindManager, system,
                   {computer, QLatin1String(AssertionType::lid)}}};
    for (Service &service : m_services)
        watch(service);

    if (useX11) {
        // A null display name makes xcb use the DISPLAY environment variable. A failed connect
        // still returns an object that must be disconnected.
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x)) {
            xcb_disconnect(m_x);
            m_x = nullptr;
        } else {
            const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_x, &xcb_screensaver_id);
            // Display assertions use the X screensaver only when the extension is present.
            m_xScreenSaver = ext && ext->present;
        }
    }
}

Inhibitors::~Inhibitors()
{
    // logind's descriptors close with m_held; the server drops the
    // suspension with the connection.
    if (m_x)
        xcb_disconnect(m_x);
}

void Inhibitors::watch(Service &service)
{
    // A service on a bus that is not connected stays marked as not running for good.
    if (!service.bus.isConnected())
        return;
    const QString name = service.name;
    auto *watcher = new QDBusServiceWatcher(name, service.bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this, name](const QString &, const QString &, const QString &owner) {
                // An owner change always counts as new, so a restarted service is asked again; an
                // empty owner means it stopped.
                serviceChanged(name, !owner.isEmpty(), true);
            });
    // Whether it runs now, asked without waiting for the answer.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << name;
    auto *call = new QDBusPendingCallWatcher(service.bus.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, name, call] {
        QDBusPendingReply<bool> reply = *call;
        // Only a yes marks the service running; an error waits for the next owner change.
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
        // Skips other names, and a NameHasOwner yes for a service the watcher has already reported
        // running, so held assertions are not asked twice.
        if (s.name != name || (s.running && running && !newOwner))
            continue;
        s.running = running;
        if (running && s.isLogind())
            askLidClosed(s);
        // A service that (re)starts knows nothing of what we hold: the old
        // cookies died with its old owner, so ask it afresh.
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (!s.types.contains(it->type))
                continue;
            // The old token belongs to the previous owner, so it is dropped without being given
            // back.
            it->tokens.remove(name);
            if (running)
                inhibit(it.key(), s, *it);
        }
    }
}

void Inhibitors::askLidClosed(const Service &logind)
{
    // A lid that logind sees closed is a lid, whatever the files say.
    QDBusMessage ask = QDBusMessage::createMethodCall(logind.name, logind.path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << logindManager << QStringLiteral("LidClosed");
    auto *call = new QDBusPendingCallWatcher(logind.bus.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
        QDBusPendingReply<QDBusVariant> reply = *call;
        call->deleteLater();
        // Only ever turns m_lid on: an error, a lid already known, or an open lid changes nothing.
        if (reply.isError() || m_lid || !reply.value().variant().toBool())
            return;
        m_lid = true;
        emit hasLidChanged();
    });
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
    // An assertion without AssertType counts as a display assertion.
    const QString type =
        properties.value(QStringLiteral("AssertType"), QLatin1String(AssertionType::display)).toString();
    const bool display = type == QLatin1String(AssertionType::display);
    const uint32_t mine = m_next++;
    // Inserted before any call, because inhibit records its request in m_held[id].
    const Held &held = *m_held.insert(mine, {type, properties.value(QStringLiteral("AssertName")).toString(), {}, {}});
    bool took = false;
    for (const Service &service : std::as_const(m_services)) {
        // took counts requests sent, not granted; a refusal surfaces later through lost.
        if (service.running && service.types.contains(type)) {
            inhibit(mine, service, held);
            took = true;
        }
    }
    if (display && m_xScreenSaver) {
        suspendX(true);
        took = true;
    }
    // With no running service for the type and no X screensaver for a display assertion, nothing
    // is recorded, 1 is returned and id is left unchanged.
    if (!took) {
        m_held.remove(mine);
        return 1;
    }
    id = mine;
    return 0;
}

void Inhibitors::inhibit(uint32_t id, const Service &service, const Held &held)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service.name, service.path, service.interface, QStringLiteral("Inhibit"));
    // logind takes what, who, why and mode; the other two take only who and why.
    if (service.isLogind())
        call << logindWhat(held.type) << QStringLiteral("Tavlo") << held.reason << QStringLiteral("block");
    else
        call << QStringLiteral("Tavlo") << held.reason;
    // Request numbers are unique across all services, so an answer and its timeout can tell which
    // request they settle.
    const quint64 request = m_nextRequest++;
    m_held[id].waiting.insert(request);
    // The call itself waits far longer than we do, so that a cookie that
    // comes after we gave up still reaches us and can be given back.
    auto *watcher = new QDBusPendingCallWatcher(service.bus.asyncCall(call, lateAnswerTimeoutMs), this);
    const QString name = service.name;
    const bool logind = service.isLogind();
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, request, name, logind, watcher] {
        watcher->deleteLater();
        std::optional<Token> token;
        if (watcher->isError()) {
            qCInfo(lcPower).noquote() << name << "refused to inhibit:" << watcher->error().message();
        } else if (logind) {
            QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
            // logind answers with a file descriptor; an invalid one gives no token.
            if (reply.value().isValid())
                token = Token{0, reply.value()};
        } else {
            QDBusPendingReply<uint32_t> reply = *watcher;
            if (!reply.isError())
                token = Token{reply.value(), {}};
        }
        // Runs even without a token, so a refused request stops counting as pending.
        takeAnswer(id, request, name, token);
        emit answered();
    });
    // After m_answerTimeout the request stops being awaited, and loseIfEmpty may drop the
    // assertion before the answer comes.
    QTimer::singleShot(m_answerTimeout, this, [this, id, request] { giveUp(id, request); });
}

void Inhibitors::takeAnswer(uint32_t id, quint64 request, const QString &service, std::optional<Token> token)
{
    auto held = m_held.find(id);
    // False when giveUp already ran for this request or the assertion was released.
    if (held == m_held.end() || !held->waiting.remove(request)) {
        // Released or given up before the answer came: give it back at once.
        if (token)
            giveBack(service, *token);
        return;
    }
    if (token)
        held->tokens.insert(service, *token);
    // A refusal that leaves no token and no pending request ends the assertion.
    loseIfEmpty(id);
}

void Inhibitors::giveUp(uint32_t id, quint64 request)
{
    auto held = m_held.find(id);
    // Does nothing for a request already answered; an answer coming after this goes to giveBack
    // instead.
    if (held != m_held.end() && held->waiting.remove(request))
        loseIfEmpty(id);
}

void Inhibitors::loseIfEmpty(uint32_t id)
{
    const auto held = m_held.constFind(id);
    if (held == m_held.cend() || !held->tokens.isEmpty() || !held->waiting.isEmpty())
        return;
    // The X suspension holds the display by itself; a restarted service may still answer.
    if (m_xScreenSaver && held->type == QLatin1String(AssertionType::display))
        return;
    // Erased before lost is emitted, so a releaseAssertion for this id finds nothing.
    m_held.erase(held);
    emit lost(id);
}

void Inhibitors::giveBack(const QString &service, const Token &token)
{
    // logind's inhibition ends with the last copy of its descriptor: ours
    // goes with the token.
    if (token.lock.isValid())
        return;
    const Service *s = this->service(service);
    // An unknown service name has no path to send to.
    if (!s)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(s->name, s->path, s->interface, QStringLiteral("UnInhibit"));
    call << token.cookie;
    // Sent without waiting for a reply.
    s->bus.send(call);
}

void Inhibitors::releaseAssertion(uint32_t id)
{
    const auto held = m_held.find(id);
    if (held == m_held.end())
        return;
    // Each service holding a token gets it back; logind's descriptor is closed with the erase
    // below.
    for (auto it = held->tokens.cbegin(); it != held->tokens.cend(); ++it)
        giveBack(it.key(), it.value());
    const bool display = held->type == QLatin1String(AssertionType::display);
    m_held.erase(held);
    // Each display createAssertion that took the suspension is matched here, since loseIfEmpty
    // keeps display entries while the X screensaver is in use.
    if (display && m_xScreenSaver)
        suspendX(false);
}

void Inhibitors::suspendX(bool suspend)
{
    // One suspension for all our display assertions: the first takes it, the
    // last gives it back.
    if (suspend ? m_xSuspends++ > 0 : --m_xSuspends > 0)
        return;
    xcb_screensaver_suspend(m_x, suspend ? 1 : 0);
    xcb_flush(m_x);
}
