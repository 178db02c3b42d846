#pragma once

#include <QIcon>
#include <QQuickImageProvider>

// "image://pocketicon/<name>": the icon theme's icon of that name, for the
// pocket's file rows.
class PocketIconProvider : public QQuickImageProvider
{
public:
    PocketIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const QSize want = requestedSize.isValid() ? requestedSize : QSize(32, 32);
        const QPixmap pixmap = QIcon::fromTheme(id).pixmap(want);
        if (size)
            *size = pixmap.size();
        return pixmap;
    }
};
