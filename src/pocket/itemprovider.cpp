#include "itemprovider.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {

const QString copiedFiles = QStringLiteral("x-special/gnome-copied-files");

// "copy" or "cut" on the first line, then one address per line.
QList<QUrl> copiedFileUrls(const QByteArray &data)
{
    QList<QUrl> urls;
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty())
            urls.append(QUrl::fromEncoded(line));
    }
    return urls;
}

} // namespace

QStringList ItemProvider::imageMimeTypes()
{
    QStringList types{QStringLiteral("image/png")};
    for (const QByteArray &type : QImageReader::supportedMimeTypes()) {
        const QString name = QString::fromLatin1(type);
        if (!types.contains(name))
            types.append(name);
    }
    return types;
}

QList<ItemProvider> ItemProvider::fromMimeData(const QMimeData &data)
{
    QList<QUrl> urls = data.hasUrls() ? data.urls() : QList<QUrl>();
    if (urls.isEmpty() && data.hasFormat(copiedFiles))
        urls = copiedFileUrls(data.data(copiedFiles));

    QList<ItemProvider> providers;
    for (const QUrl &url : std::as_const(urls))
        providers.append({url.isLocalFile() ? Kind::FileUrl : Kind::Url, QVariant(url), {}});
    if (!providers.isEmpty())
        return providers;

    const QStringList formats = data.formats();
    for (const QString &type : imageMimeTypes()) {
        if (formats.contains(type)) {
            providers.append({Kind::Image, {}, data.data(type)});
            return providers;
        }
    }
    // Any other picture type goes to the decoder as it is: asking Qt for the
    // image would decode it here, on the GUI thread.
    for (const QString &type : formats) {
        if (type.startsWith(QLatin1String("image/"))) {
            providers.append({Kind::Image, {}, data.data(type)});
            return providers;
        }
    }
    // Qt's own picture format: an image put on a clipboard of this process,
    // decoded already.
    if (formats.contains(QLatin1String("application/x-qt-image"))) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (qvariant_cast<QImage>(data.imageData()).save(&buffer, "png"))
            providers.append({Kind::Image, {}, png});
    }
    return providers;
}
