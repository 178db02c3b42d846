/*
 * Hands Qt's application clipboard through, leaving the selection buffer alone.
 */
#include "linuxclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

const QMimeData *LinuxClipboard::mimeData()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

void LinuxClipboard::setMimeData(QMimeData *data)
{
    // Without a clipboard nothing takes ownership of data, so it is freed here.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(data, QClipboard::Clipboard);
    else
        delete data;
}
