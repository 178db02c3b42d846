#pragma once

#include <QObject>
#include <memory>

// A filter that swallows every key press, key release and modifier change
// while it is enabled; pointer input is never touched.
class KeyboardTap : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Why enabling failed, where the tap can tell.
    enum class Failure {
        Unknown,
        NoKeyboard,    // there is no keyboard to take
        HeldElsewhere, // another program holds a keyboard
        NoAccess,      // this user may not read a keyboard
    };
    Q_ENUM(Failure)

    // Starts or stops swallowing keys. Enabling reports whether the tap is
    // in force afterwards (another program may hold the keyboard).
    virtual bool enable(bool on) = 0;
    // The cause of the last failed enable(true).
    virtual Failure failure() const { return Failure::Unknown; }
    // The tap is gone for good; nothing is swallowed any more.
    virtual void invalidate() = 0;

signals:
    // The system switched the tap off behind our back; keys reach
    // applications again until it is enabled anew.
    void disabledBySystem();
};

class KeyboardTapService
{
public:
    virtual ~KeyboardTapService() = default;
    // Whether this process may filter the keyboard at all.
    virtual bool accessibilityTrusted() = 0;
    // Lets the system offer its own way to grant that; the answer comes later, if ever.
    virtual void promptForAccessibility() = 0;
    // A new tap, not yet enabled; nothing when the system refuses one.
    virtual std::unique_ptr<KeyboardTap> createTap() = 0;
};
