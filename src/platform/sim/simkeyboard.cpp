/*
 * Simulates keyboard taps. Each SimKeyboardTap adds itself to its keyboard's m_taps and leaves
 * that list when destroyed or invalidated. The keyboard's destructor clears the back pointer of
 * every remaining tap, so a tap that outlives it touches nothing. grabbed() and pressKey() depend
 * only on whether any registered tap is enabled.
 */
#include "simkeyboard.h"

#include "simmachine.h"

class SimKeyboardTap : public KeyboardTap
{
public:
    explicit SimKeyboardTap(SimKeyboard *keyboard) : m_keyboard(keyboard) { keyboard->m_taps.append(this); }
    ~SimKeyboardTap() override { detach(); }

    // A detached tap refuses without logging; otherwise the failure is reset on each call, and
    // only a successful enable counts in grabs.
    bool enable(bool on) override
    {
        if (!m_keyboard)
            return false;
        m_keyboard->log.append(on ? QStringLiteral("enable") : QStringLiteral("disable"));
        m_failure = Failure::Unknown;
        if (on && m_keyboard->heldElsewhere) {
            m_enabled = false;
            m_failure = Failure::HeldElsewhere;
            return false;
        }
        m_enabled = on;
        if (on)
            ++m_keyboard->grabs;
        return m_enabled;
    }

    Failure failure() const override { return m_failure; }

    void invalidate() override
    {
        if (m_keyboard)
            m_keyboard->log.append(QStringLiteral("invalidate"));
        m_enabled = false;
        // After this the tap is inert: enable returns false, and the keyboard no longer sees it in
        // liveTaps or grabbed.
        detach();
    }

    void detach()
    {
        if (m_keyboard)
            m_keyboard->m_taps.removeOne(this);
        m_keyboard = nullptr;
    }

    SimKeyboard *m_keyboard;
    bool m_enabled = false;
    Failure m_failure = Failure::Unknown;
};

SimKeyboard::SimKeyboard(SimPermissions &permissions) : m_permissions(permissions) {}

SimKeyboard::~SimKeyboard()
{
    for (SimKeyboardTap *tap : std::as_const(m_taps))
        tap->m_keyboard = nullptr;
}

bool SimKeyboard::accessibilityTrusted()
{
    return m_permissions.accessibility;
}

void SimKeyboard::promptForAccessibility()
{
    ++prompts;
    log.append(QStringLiteral("prompt"));
}

std::unique_ptr<KeyboardTap> SimKeyboard::createTap()
{
    log.append(QStringLiteral("create"));
    if (refuseTaps)
        return nullptr;
    return std::make_unique<SimKeyboardTap>(this);
}

void SimKeyboard::disableTaps()
{
    // It loops over a copy because a slot on disabledBySystem may destroy a tap, and that removes
    // the tap from m_taps.
    const QList<SimKeyboardTap *> taps = m_taps;
    for (SimKeyboardTap *tap : taps) {
        if (!tap->m_enabled)
            continue;
        tap->m_enabled = false;
        log.append(QStringLiteral("disabled by system"));
        emit tap->disabledBySystem();
    }
}

bool SimKeyboard::pressKey() const
{
    return !grabbed();
}

bool SimKeyboard::grabbed() const
{
    return std::any_of(m_taps.begin(), m_taps.end(), [](SimKeyboardTap *tap) { return tap->m_enabled; });
}
