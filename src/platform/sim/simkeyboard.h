#pragma once

#include "platform/keyboardtap.h"

#include <QList>
#include <QStringList>

class SimPermissions;
class SimKeyboardTap;

// The simulated keyboard: taps record what is done to them in `log`, and
// tests can refuse them, let another program hold the keyboard, switch a
// tap off as the system would, and press keys.
class SimKeyboard : public KeyboardTapService
{
public:
    explicit SimKeyboard(SimPermissions &permissions);
    ~SimKeyboard() override;

    bool accessibilityTrusted() override;
    void promptForAccessibility() override;
    std::unique_ptr<KeyboardTap> createTap() override;

    // Switches every enabled tap off and tells its owner.
    void disableTaps();
    // True when a key press would reach applications.
    bool pressKey() const;
    bool grabbed() const;
    int liveTaps() const { return int(m_taps.size()); }

    bool refuseTaps = false;       // createTap gives nothing
    bool heldElsewhere = false;    // enabling fails: another program holds the keyboard
    int grabs = 0;                 // successful enables
    int prompts = 0;
    QStringList log;

private:
    friend class SimKeyboardTap;
    SimPermissions &m_permissions;
    QList<SimKeyboardTap *> m_taps;
};
