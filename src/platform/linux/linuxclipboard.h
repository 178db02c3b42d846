#pragma once

#include "platform/clipboard.h"

// The X11 or Wayland clipboard through Qt.
class LinuxClipboard : public Clipboard
{
public:
    const QMimeData *mimeData() override;
    void setMimeData(QMimeData *data) override;
};
