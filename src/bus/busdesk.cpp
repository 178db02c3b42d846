/*
 * Answers the bus calls for keep-awake, the keyboard lock and the microphone mute by acting on
 * three managers held by reference, and reports property changes when those managers signal. Each
 * call's work runs in an answerLater callback, which replies or fails through the BusCall it is
 * given. Keep-awake and the lock are judged by reading the manager straight after acting. A mute
 * change is judged only once isMutedChanged arrives or mutePatienceMs runs out.
 */
#include "busdesk.h"

#include "common/buskeys.h"
#include "desk/keyboardlockmanager.h"
#include "platform/platformtexts.h"
#include "power/keepawakemanager.h"
#include "sound/inputmutemanager.h"
#include "ui/deskformat.h"

#include <QTimer>
#include <memory>

namespace {
// The sound server answers a mute in milliseconds.
constexpr int mutePatienceMs = 3000;
} // namespace

BusDesk::BusDesk(BusObject &object, KeepAwakeManager &keepAwake, KeyboardLockManager &keyboardLock,
                 InputMuteManager &inputMute, const PlatformTexts &texts)
    : BusFacet(object), m_keepAwake(keepAwake), m_keyboardLock(keyboardLock), m_inputMute(inputMute), m_texts(texts)
{
    // Every one of these signals ends in changed(). The connections use context(), so they live
    // exactly as long as the service.
    const auto published = [this] { changed(); };
    for (auto signal : {&KeepAwakeManager::modeChanged, &KeepAwakeManager::expiresAtChanged,
                        &KeepAwakeManager::autoActiveChanged, &KeepAwakeManager::triggerReasonChanged})
        QObject::connect(&keepAwake, signal, context(), published);
    QObject::connect(&keyboardLock, &KeyboardLockManager::isLockedChanged, context(), published);
    QObject::connect(&inputMute, &InputMuteManager::isMutedChanged, context(), published);
}

QVariantMap BusDesk::properties() const
{
    return {{QStringLiteral("KeepAwakeMode"), mode()},
            {QStringLiteral("KeepAwakeStatus"), statusLines()},
            {QStringLiteral("KeyboardLocked"), m_keyboardLock.isLocked()},
            {QStringLiteral("MicrophoneMuted"), m_inputMute.isMuted()}};
}

QString BusDesk::mode() const
{
    return KeepAwakeMode::rawValue(m_keepAwake.mode());
}

QStringList BusDesk::statusLines() const
{
    QStringList lines;
    // Gives up to two lines: an Active line while a manual mode is on, and an Auto line while a
    // trigger holds the computer awake. A manual mode with a trigger active gives both lines. The
    // Off line appears only when neither applies.
    if (m_keepAwake.mode() != KeepAwakeMode::Off)
        lines.append(QStringLiteral("Active — ")
                     + DeskFormat::remaining(m_keepAwake.expiresAt().value_or(QDateTime()), m_keepAwake.now()));
    if (m_keepAwake.autoActive())
        lines.append(QStringLiteral("Auto — ") + m_keepAwake.triggerReason());
    if (lines.isEmpty())
        lines.append(QStringLiteral("Off — ") + m_texts.yourComputer + QStringLiteral(" may sleep when idle."));
    return lines;
}

QVariantMap BusDesk::keepAwakeState() const
{
    // An expiry goes out as a UTC ISO 8601 string. With no expiry, the key is still present and
    // holds an empty string.
    const auto expires = m_keepAwake.expiresAt();
    return {{BusKeys::mode, mode()},
            {BusKeys::status, statusLines()},
            {BusKeys::expires, expires ? expires->toUTC().toString(Qt::ISODate) : QString()},
            {BusKeys::autoActive, m_keepAwake.autoActive()}};
}

QVariantMap BusDesk::KeepAwake()
{
    answerLater([this](const BusCall &call) { call.reply({keepAwakeState()}); });
    return {};
}

QVariantMap BusDesk::SetKeepAwake(const QString &raw)
{
    answerLater([this, raw](const BusCall &call) {
        // An unknown name yields no mode and is answered as invalidArgs before the manager is
        // touched.
        const auto wanted = KeepAwakeMode::fromRawValue(raw);
        if (!wanted)
            return call.fail(BusCall::invalidArgs,
                             QStringLiteral("no keep-awake mode \"%1\"; one of off, thirtyMinutes, oneHour, "
                                            "twoHours, indefinite")
                                 .arg(raw));
        m_keepAwake.set(*wanted);
        // Refused by every inhibitor, the picker falls back to Off.
        if (m_keepAwake.mode() != *wanted)
            return call.fail(BusCall::refused, QStringLiteral("the desktop refused to keep the computer awake"));
        call.reply({keepAwakeState()});
    });
    return {};
}

void BusDesk::LockKeyboard()
{
    answerLater([this](const BusCall &call) {
        // Locking only when unlocked lets a repeated call succeed without locking again. The
        // second check reads the state the attempt left, so a failed lock is reported as refused.
        if (!m_keyboardLock.isLocked())
            m_keyboardLock.lock();
        if (!m_keyboardLock.isLocked())
            return call.fail(BusCall::refused, QStringLiteral("the keyboard could not be locked; Tavlo's alert says why"));
        call.reply();
    });
}

QVariantMap BusDesk::microphoneState() const
{
    return {{BusKeys::muted, m_inputMute.isMuted()}, {BusKeys::supported, m_inputMute.isSupported()}};
}

QVariantMap BusDesk::Microphone()
{
    answerLater([this](const BusCall &call) {
        m_inputMute.refresh();
        call.reply({microphoneState()});
    });
    return {};
}

void BusDesk::setMuted(const BusCall &call, bool wanted)
{
    // An unsupported microphone is refused. A microphone already in the wanted state is answered
    // at once, and then no timer or connection is made.
    if (!m_inputMute.isSupported())
        return call.fail(BusCall::refused, QStringLiteral("no microphone that can be muted"));
    if (m_inputMute.isMuted() == wanted)
        return call.reply({microphoneState()});
    // The mute is answered by the sound server: reply once it is published.
    auto done = std::make_shared<QList<QMetaObject::Connection>>();
    auto *timer = new QTimer(context());
    // The body of finish runs at most once: whichever of isMutedChanged and the timeout comes
    // first empties done, and the later one returns. done is shared because each connection holds
    // its own copy of the lambda. The result is judged by the current state, so a change that
    // lands the other way is refused.
    const auto finish = [this, call, done, timer, wanted] {
        if (done->isEmpty())
            return;
        for (const auto &connection : std::as_const(*done))
            QObject::disconnect(connection);
        done->clear();
        // Uses deleteLater because finish may be running from this timer's own timeout.
        timer->deleteLater();
        if (m_inputMute.isMuted() == wanted)
            call.reply({microphoneState()});
        else
            call.fail(BusCall::refused, QStringLiteral("the microphone did not take the change"));
    };
    // Both connections exist before setMuted is called, so a change published during that call is
    // still caught.
    done->append(QObject::connect(&m_inputMute, &InputMuteManager::isMutedChanged, context(), finish));
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context(), finish);
    timer->start(mutePatienceMs);
    m_inputMute.setMuted(wanted);
}

QVariantMap BusDesk::SetMicrophoneMuted(bool wanted)
{
    answerLater([this, wanted](const BusCall &call) {
        m_inputMute.refresh();
        setMuted(call, wanted);
    });
    return {};
}

QVariantMap BusDesk::ToggleMicrophone()
{
    answerLater([this](const BusCall &call) {
        m_inputMute.refresh();
        // The wanted state is the opposite of the refreshed state; for example, muted after
        // refresh asks for unmuted.
        setMuted(call, !m_inputMute.isMuted());
    });
    return {};
}
