#pragma once

class QMimeData;

// The desktop's clipboard, as the formats it holds.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // What the clipboard holds now, or null when it is empty or no owner
    // answered. Owned by the clipboard; valid until the next call.
    virtual const QMimeData *mimeData() = 0;
    // Replaces the whole clipboard with this data and takes it over.
    virtual void setMimeData(QMimeData *data) = 0;
};
