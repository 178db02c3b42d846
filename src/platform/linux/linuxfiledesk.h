#pragma once

#include "platform/filedesk.h"

// Files on a freedesktop session: the file manager's ShowItems, the desktop
// portal's application chooser, the icon theme's MIME icons. Every D-Bus
// call goes out without waiting; when nobody answers, the default handler
// opens the folder or the file instead.
class LinuxFileDesk : public FileDesk
{
public:
    QString temporaryDirectory() override;
    void reveal(const QUrl &file) override;
    void openWith(const QUrl &url) override;
    QString fileIconName(const QString &path) override;
};
