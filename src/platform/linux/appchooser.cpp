// GLib first: Qt's "signals" keyword would clash with its headers.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "appchooser.h"

#include "platform/logging.h"
#include "platform/regularfile.h"

#include <QAbstractEventDispatcher>
#include <QCollator>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <dlfcn.h>
#include <memory>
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
        const bool named = lists(exact);
        if (!named && !lists(kinds))
            continue;
        // Only what the launcher would start: an entry it refuses would be
        // offered and then fail.
        if (!canLaunch(entry.path))
            continue;
        (named ? first : then).append(entry);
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
// when the chooser is first needed instead of at start: most runs never
// open a file from here.
struct Gio
{
    decltype(&g_desktop_app_info_new_from_keyfile) appFromKeys = nullptr;
    decltype(&g_desktop_app_info_get_is_hidden) isHidden = nullptr;
    decltype(&g_app_info_should_show) shouldShow = nullptr;
    decltype(&g_app_info_get_commandline) commandLine = nullptr;
    decltype(&g_app_info_launch_uris) launchUris = nullptr;
    decltype(&g_app_info_launch_uris_async) launchUrisAsync = nullptr;
    decltype(&g_app_info_launch_uris_finish) launchUrisFinish = nullptr;
    decltype(&g_object_unref) unref = nullptr;
};

template<typename F>
bool resolve(void *handle, F &function, const char *name)
{
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

const Gio *gio()
{
    static const std::optional<Gio> loaded = []() -> std::optional<Gio> {
        // Never closed: GLib's types stay registered for the process.
        void *handle = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return std::nullopt;
        Gio f;
        if (!resolve(handle, f.appFromKeys, "g_desktop_app_info_new_from_keyfile")
            || !resolve(handle, f.isHidden, "g_desktop_app_info_get_is_hidden")
            || !resolve(handle, f.shouldShow, "g_app_info_should_show")
            || !resolve(handle, f.commandLine, "g_app_info_get_commandline")
            || !resolve(handle, f.launchUris, "g_app_info_launch_uris")
            || !resolve(handle, f.launchUrisAsync, "g_app_info_launch_uris_async")
            || !resolve(handle, f.launchUrisFinish, "g_app_info_launch_uris_finish")
            || !resolve(handle, f.unref, "g_object_unref"))
            return std::nullopt;
        return f;
    }();
    return loaded ? &*loaded : nullptr;
}

// A desktop app info is an app info: the checked cast would need GIO linked.
GAppInfo *asAppInfo(GDesktopAppInfo *app)
{
    return reinterpret_cast<GAppInfo *>(app);
}

struct Unref
{
    const Gio *f;
    void operator()(GDesktopAppInfo *app) const { f->unref(app); }
};
using App = std::unique_ptr<GDesktopAppInfo, Unref>;

// The entry as GLib would start it; nothing for what it would refuse or not
// show here.
App startable(const Gio &f, const QString &entryPath)
{
    App app(nullptr, Unref{&f});
    // Read as any outside file is; GLib then only parses what we read.
    const std::optional<QByteArray> text = RegularFile::read(entryPath, maxEntrySize);
    if (!text)
        return app;
    GKeyFile *keys = g_key_file_new();
    // Nothing unless it is an application whose TryExec and Exec program
    // are found in PATH and executable.
    if (g_key_file_load_from_data(keys, text->constData(), gsize(text->size()), G_KEY_FILE_NONE, nullptr))
        app.reset(f.appFromKeys(keys));
    g_key_file_unref(keys);
    if (!app || f.isHidden(app.get()) || !f.shouldShow(asAppInfo(app.get())))
        return App(nullptr, Unref{&f});
    // Read from bytes, it has no file name to start by D-Bus: without a
    // command it starts nothing.
    const char *command = f.commandLine(asAppInfo(app.get()));
    if (!command || !*command)
        return App(nullptr, Unref{&f});
    return app;
}

bool succeeded(bool started, GError *error)
{
    if (error) {
        qCInfo(lcPocket).noquote() << "the application did not start:" << QString::fromUtf8(error->message);
        g_error_free(error);
    }
    return started;
}

struct Launch
{
    const Gio *f;
    std::function<void(bool)> done;
};

void launched(GObject *app, GAsyncResult *result, gpointer data)
{
    const std::unique_ptr<Launch> launch(static_cast<Launch *>(data));
    GError *error = nullptr;
    const bool started = launch->f->launchUrisFinish(reinterpret_cast<GAppInfo *>(app), result, &error);
    launch->done(succeeded(started, error));
}

// GLib answers an asynchronous call from its main context, which only Qt's
// GLib event loop runs (not with QT_NO_GLIB set).
bool eventLoopRunsGlib()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

} // namespace

bool canLaunch(const QString &entryPath)
{
    const Gio *f = gio();
    return f && startable(*f, entryPath);
}

void launch(const QString &entryPath, const QUrl &file, std::function<void(bool started)> done)
{
    const Gio *f = gio();
    const App app = f ? startable(*f, entryPath) : App(nullptr, Unref{f});
    if (!app) {
        done(false);
        return;
    }
    const QByteArray uri = file.toEncoded();
    GList uris{const_cast<char *>(uri.constData()), nullptr, nullptr};
    if (eventLoopRunsGlib()) {
        // The session bus is looked up off this thread; the call holds its
        // own reference to the app and copies the list.
        f->launchUrisAsync(asAppInfo(app.get()), &uris, nullptr, nullptr, launched, new Launch{f, std::move(done)});
        return;
    }
    GError *error = nullptr;
    const bool started = f->launchUris(asAppInfo(app.get()), &uris, nullptr, &error);
    done(succeeded(started, error));
}

} // namespace AppChooser
