#pragma once

#include <QString>
#include <QStringList>

// A modal warning with a short message, a one-sentence instruction and its
// buttons in order (none: a single OK button).
struct AlertRequest
{
    QString messageText;
    QString informativeText;
    QStringList buttons;
};

class Alerts
{
public:
    virtual ~Alerts() = default;
    // Shows the alert and waits for the user's answer: the index of the
    // chosen button, 0 for the first (or the only) one.
    virtual int runModal(const AlertRequest &alert) = 0;
};
