#pragma once

#include <QList>
#include <QString>

// A keyboard among the kernel's input devices.
struct EvdevKeyboard
{
    QString node; // <root>/dev/input/eventN
    QString name; // as the driver reports it
    bool operator==(const EvdevKeyboard &) const = default;
};

// The keyboards under <root>/sys/class/input, in event number order. A
// keyboard reports key events for the whole first row of key codes (Esc,
// digits and letters), the way udev tells keyboards from other keyed
// devices. Devices that also move a pointer are left out: grabbing them
// would stop the mouse too.
QList<EvdevKeyboard> findEvdevKeyboards(const QString &root);

// One line of a sysfs capability bitmap ("1200f 0 fffffffe"), lowest word
// last: the bit `bit`.
bool capabilityBit(const QByteArray &bitmap, int bit);
