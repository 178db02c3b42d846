#pragma once

#include <QString>
#include <QUrl>

// What the pocket asks of the desktop about files: where temporary files
// belong, showing a file in the file manager, choosing an application for
// it, and the theme's icon for it.
class FileDesk
{
public:
    virtual ~FileDesk() = default;
    // The user's temporary folder (not created by this call).
    virtual QString temporaryDirectory() = 0;
    // Shows the file selected in a file manager window.
    virtual void reveal(const QUrl &file) = 0;
    // Lets the user pick the application that opens the file or link.
    virtual void openWith(const QUrl &url) = 0;
    // The name of the desktop theme's icon for the file, empty when the
    // theme has none.
    virtual QString fileIconName(const QString &path) = 0;
};
