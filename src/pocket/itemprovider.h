#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

class QMimeData;

// One thing a drop or the clipboard offers: a file address, a web address
// or picture bytes. Each yields at most one pocket item.
struct ItemProvider
{
    enum class Kind { FileUrl, Url, Image, None };
    Kind kind = Kind::None;
    QVariant item;     // for the two addresses: a QUrl, QByteArray or QString
    QByteArray bytes;  // for a picture: its encoded bytes

    // What the data offers, in the order a drop reads it: every address of
    // text/uri-list or of the file managers' copied-files list, else one
    // picture (PNG first, then any type Qt reads).
    static QList<ItemProvider> fromMimeData(const QMimeData &data);
    // The MIME types that carry pictures Qt can read, PNG first.
    static QStringList imageMimeTypes();
};
