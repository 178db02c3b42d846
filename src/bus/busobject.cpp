/*
 * Runs a delivered D-Bus call's work only after checkCallerUser, asynchronously, finds its caller
 * to be of this user. The message is captured while Qt still exposes it, and BusCall keeps the
 * connection and message so that a reply can go out after the slot has returned.
 */
#include "busobject.h"

#include "callercheck.h"

#include <QDBusError>

void BusCall::reply(const QVariantList &arguments) const
{
    // With no reply expected, success and error alike send nothing.
    if (m_call.isReplyRequired())
        m_bus.send(m_call.createReply(arguments));
}

void BusCall::fail(const QString &name, const QString &text) const
{
    if (m_call.isReplyRequired())
        m_bus.send(m_call.createErrorReply(name, text));
}

BusObject::BusObject(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

void BusObject::answerLater(std::function<void(const BusCall &)> run)
{
    if (!calledFromDBus())
        return;
    // Set before the slot returns, so Qt does not answer with the slot's own empty return value.
    setDelayedReply(true);
    const QDBusMessage call = message();
    const BusCall answer(m_bus, call);
    checkCallerUser(m_bus, call, this, [this, answer, caller = call.service(), run = std::move(run)](bool ours) {
        if (!ours)
            return answer.fail(QDBusError::errorString(QDBusError::AccessDenied),
                               QStringLiteral("not a caller of this user"));
        // Before the reply, which may be what the caller waits for to leave.
        emit callerAccepted(caller);
        run(answer);
    });
}

void BusObject::whenOurs(std::function<void()> run)
{
    if (!calledFromDBus())
        return;
    const QDBusMessage call = message();
    checkCallerUser(m_bus, call, this, [this, caller = call.service(), run = std::move(run)](bool ours) {
        if (!ours)
            return;
        emit callerAccepted(caller);
        run();
    });
}

void BusObject::refuseNow(const QString &name, const QString &text)
{
    if (calledFromDBus())
        sendErrorReply(name, text);
}
