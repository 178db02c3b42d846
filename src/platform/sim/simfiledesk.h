#pragma once

#include "platform/filedesk.h"

#include <QList>
#include <QTemporaryDir>
#include <QUrl>

// The simulated desktop's file side: a private temporary folder, and a
// record of every file shown or handed to "Open With".
class SimFileDesk : public FileDesk
{
public:
    QString temporaryDirectory() override { return temporaryRoot.isEmpty() ? m_temp.path() : temporaryRoot; }
    void reveal(const QUrl &file) override { revealed.append(file); }
    void openWith(const QUrl &url) override { openedWith.append(url); }
    QString fileIconName(const QString &) override { return iconName; }

    QString temporaryRoot; // empty: a fresh folder of this machine's own
    QString iconName;      // what the theme answers for every file
    QList<QUrl> revealed;
    QList<QUrl> openedWith;

private:
    QTemporaryDir m_temp;
};
