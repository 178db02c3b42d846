#pragma once

#include "platform/keyboardtap.h"

#include <QList>
#include <QString>

class EvdevKeyboardTap;

// What an errno of opening or grabbing a keyboard's node says went wrong.
KeyboardTap::Failure evdevFailure(int error);

// Keyboard taps for a Wayland session, where an X grab would hold back X
// programs only: every keyboard under <root>/dev/input is grabbed with
// EVIOCGRAB, so its keys reach neither the compositor nor any other reader.
// A device this user may open read-only is enough. The kernel drops the
// grab with the process, so a crash never leaves the keyboard dead.
class EvdevKeyboardTaps : public KeyboardTapService
{
public:
    explicit EvdevKeyboardTaps(QString root = QStringLiteral("/"));
    ~EvdevKeyboardTaps() override;

    // No permission step: a keyboard that can't be opened makes the tap fail.
    bool accessibilityTrusted() override { return true; }
    void promptForAccessibility() override {}
    std::unique_ptr<KeyboardTap> createTap() override;

    // True while one of our taps holds the keyboards.
    bool holdsKeyboard() const;
    // There is a keyboard and every one opens for reading: what a lock needs
    // besides nobody else grabbing them.
    bool canOpenKeyboards() const;

private:
    friend class EvdevKeyboardTap;
    QString m_root;
    QList<EvdevKeyboardTap *> m_taps;
};
