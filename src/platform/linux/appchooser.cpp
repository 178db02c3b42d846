// GLib first: Qt's "signals" keyword would clash with its headers.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "appchooser.h"

#include "platform/regularfile.h"

#include <QCollator>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <dlfcn.h>
#include <unistd.h>

namespace AppChooser {

namespace {

constexpr qint64 maxEntrySize = 64 * 1024;
constexpr qsizetype sniffSize = 4096;

} // namespace

std::optional<QMimeType> fileType(const QString &path)
{
    static const QMimeDatabase database;
    const QFileInfo info(path);
    if (info.isDir())
        return database.mimeTypeForName(QStringLiteral("inode/directory"));
    const int fd = RegularFile::open(path);
    if (fd < 0)
        return std::nullopt;
    QByteArray head(sniffSize, Qt::Uninitialized);
    const ssize_t got = ::read(fd, head.data(), size_t(head.size()));
    ::close(fd);
    head.resize(got > 0 ? qsizetype(got) : 0);
    return database.mimeTypeForFileNameAndData(info.fileName(), head);
}

QList<DesktopEntries::Entry> applicationsFor(const QMimeType &type, const QList<DesktopEntries::Entry> &entries)
{
    QSet<QString> exact{type.name()};
    for (const QString &alias : type.aliases())
        exact.insert(alias);
    QSet<QString> kinds;
    for (const QString &ancestor : type.allAncestors()) {
        // Every file is a byte stream: a handler of anything is no choice for this one.
        if (ancestor != QLatin1String("application/octet-stream"))
            kinds.insert(ancestor);
    }

    QList<DesktopEntries::Entry> first;
    QList<DesktopEntries::Entry> then;
    QSet<QString> seen;
    for (const DesktopEntries::Entry &entry : entries) {
        if (seen.contains(entry.id))
            continue;
        const auto lists = [&entry](const QSet<QString> &types) {
            return std::any_of(entry.mimeTypes.begin(), entry.mimeTypes.end(),
                               [&types](const QString &t) { return types.contains(t); });
        };
        if (lists(exact))
            first.append(entry);
        else if (lists(kinds))
            then.append(entry);
        else
            continue;
        seen.insert(entry.id);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byName = [&collator](const DesktopEntries::Entry &a, const DesktopEntries::Entry &b) {
        return collator.compare(a.name, b.name) < 0;
    };
    std::stable_sort(first.begin(), first.end(), byName);
    std::stable_sort(then.begin(), then.end(), byName);
    return first + then;
}

namespace {

// GIO and what it loads (GObject, libmount, SELinux: about 1 MB) are opened
// at the first launch instead of at start: most runs never launch anything.
struct Gio
{
    decltype(&g_desktop_app_info_new_from_keyfile) appFromKeys = nullptr;
    decltype(&g_app_info_launch_uris) launchUris = nullptr;
    decltype(&g_object_unref) unref = nullptr;
};

const Gio *gio()
{
    static const std::optional<Gio> loaded = []() -> std::optional<Gio> {
        // Never closed: GLib's types stay registered for the process.
        void *handle = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return std::nullopt;
        Gio f;
        f.appFromKeys = reinterpret_cast<decltype(f.appFromKeys)>(dlsym(handle, "g_desktop_app_info_new_from_keyfile"));
        f.launchUris = reinterpret_cast<decltype(f.launchUris)>(dlsym(handle, "g_app_info_launch_uris"));
        f.unref = reinterpret_cast<decltype(f.unref)>(dlsym(handle, "g_object_unref"));
        if (!f.appFromKeys || !f.launchUris || !f.unref)
            return std::nullopt;
        return f;
    }();
    return loaded ? &*loaded : nullptr;
}

} // namespace

bool launch(const QString &entryPath, const QUrl &file)
{
    // Read as any outside file is; GLib then only parses what we read.
    const std::optional<QByteArray> text = RegularFile::read(entryPath, maxEntrySize);
    const Gio *f = text ? gio() : nullptr;
    if (!f)
        return false;
    GKeyFile *keys = g_key_file_new();
    GDesktopAppInfo *app = nullptr;
    if (g_key_file_load_from_data(keys, text->constData(), gsize(text->size()), G_KEY_FILE_NONE, nullptr))
        app = f->appFromKeys(keys); // nothing when its program isn't installed
    g_key_file_unref(keys);
    if (!app)
        return false;
    const QByteArray uri = file.toEncoded();
    GList uris{const_cast<char *>(uri.constData()), nullptr, nullptr};
    GError *error = nullptr;
    // A desktop app info is an app info: the checked cast would need GIO linked.
    const bool started = f->launchUris(reinterpret_cast<GAppInfo *>(app), &uris, nullptr, &error);
    if (error)
        g_error_free(error);
    f->unref(app);
    return started;
}

} // namespace AppChooser
