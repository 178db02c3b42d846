#include "textrecognizer.h"

#include "imagetools.h"

#include <QFile>
#include <QMutexLocker>
#include <QSet>
#include <dlfcn.h>
#include <sys/mman.h>
#include <tesseract/capi.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Tesseract's C entry points, bound from the library when it is first needed.
struct TextRecognizer::Library
{
    void *handle = nullptr;
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPISetVariable) setVariable = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPIClearPersistentCache) clearCache = nullptr;
    decltype(&TessMonitorCreate) monitorCreate = nullptr;
    decltype(&TessMonitorDelete) monitorDelete = nullptr;
    decltype(&TessMonitorSetCancelFunc) monitorSetCancelFunc = nullptr;
    decltype(&TessMonitorSetCancelThis) monitorSetCancelThis = nullptr;

    template<typename F>
    bool bind(F &slot, const char *name)
    {
        slot = reinterpret_cast<F>(dlsym(handle, name));
        return slot != nullptr;
    }
};

namespace {

struct Mapping
{
    quintptr start = 0;
    quintptr end = 0;
    QString file;
};

QList<Mapping> fileMappings()
{
    QList<Mapping> mappings;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return mappings;
    // "start-end perms offset dev inode path"
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields[5].startsWith('/'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() != 2)
            continue;
        mappings.append({range[0].toULongLong(nullptr, 16), range[1].toULongLong(nullptr, 16),
                         QString::fromLocal8Bit(fields[5])});
    }
    return mappings;
}

QSet<QString> mappedFiles()
{
    QSet<QString> files;
    for (const Mapping &mapping : fileMappings())
        files.insert(mapping.file);
    return files;
}

} // namespace

TextRecognizer::TextRecognizer(QString dataPath, QString language)
    : m_dataPath(std::move(dataPath)), m_language(std::move(language))
{
}

TextRecognizer::~TextRecognizer()
{
    releaseIdle();
    if (m_library)
        dlclose(m_library->handle);
}

const TextRecognizer::Library *TextRecognizer::library()
{
    // Called with m_lock held.
    if (m_libraryTried)
        return m_library.get();
    m_libraryTried = true;
    auto lib = std::make_unique<Library>();
    const QSet<QString> before = mappedFiles();
    lib->handle = dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle)
        return nullptr;
    const QSet<QString> after = mappedFiles();
    m_libraryFiles = QStringList(after.cbegin(), after.cend());
    m_libraryFiles.removeIf([&](const QString &file) { return before.contains(file); });
    const bool bound = lib->bind(lib->create, "TessBaseAPICreate") && lib->bind(lib->destroy, "TessBaseAPIDelete")
        && lib->bind(lib->init, "TessBaseAPIInit2") && lib->bind(lib->setVariable, "TessBaseAPISetVariable")
        && lib->bind(lib->setImage, "TessBaseAPISetImage")
        && lib->bind(lib->setSourceResolution, "TessBaseAPISetSourceResolution")
        && lib->bind(lib->recognize, "TessBaseAPIRecognize") && lib->bind(lib->iterator, "TessBaseAPIGetIterator")
        && lib->bind(lib->text, "TessResultIteratorGetUTF8Text") && lib->bind(lib->next, "TessResultIteratorNext")
        && lib->bind(lib->deleteIterator, "TessResultIteratorDelete") && lib->bind(lib->deleteText, "TessDeleteText")
        && lib->bind(lib->clear, "TessBaseAPIClear") && lib->bind(lib->end, "TessBaseAPIEnd")
        && lib->bind(lib->clearCache, "TessBaseAPIClearPersistentCache")
        && lib->bind(lib->monitorCreate, "TessMonitorCreate") && lib->bind(lib->monitorDelete, "TessMonitorDelete")
        && lib->bind(lib->monitorSetCancelFunc, "TessMonitorSetCancelFunc")
        && lib->bind(lib->monitorSetCancelThis, "TessMonitorSetCancelThis");
    if (!bound) {
        dlclose(lib->handle);
        return nullptr;
    }
    // OpenMP's team of threads inside Tesseract spins for cores that the
    // other jobs of a busy machine hold: one thread per recognition is
    // several times faster there, and recognitions of several items still
    // run side by side on the pool. Tesseract asks for its team size in
    // each parallel region, so only "no active levels" (global in libgomp)
    // keeps every region on the calling thread.
    if (auto limit = reinterpret_cast<void (*)(int)>(dlsym(lib->handle, "omp_set_max_active_levels")))
        limit(0);
    m_library = std::move(lib);
    return m_library.get();
}

TessBaseAPI *TextRecognizer::take()
{
    const Library *lib = nullptr;
    {
        QMutexLocker locker(&m_lock);
        lib = library();
        if (!lib)
            return nullptr;
        ++m_busy;
        if (!m_idle.empty()) {
            TessBaseAPI *engine = m_idle.back();
            m_idle.pop_back();
            return engine;
        }
    }
    TessBaseAPI *engine = lib->create();
    const QByteArray path = m_dataPath.toLocal8Bit();
    if (!engine
        || lib->init(engine, path.isEmpty() ? nullptr : path.constData(), m_language.toLatin1().constData(),
                     tesseract::OEM_LSTM_ONLY)
            != 0) {
        if (engine)
            lib->destroy(engine);
        return nullptr;
    }
    lib->setVariable(engine, "debug_file", "/dev/null");
    return engine;
}

void TextRecognizer::giveBack(TessBaseAPI *engine)
{
    QMutexLocker locker(&m_lock);
    --m_busy;
    if (engine) {
        m_library->clear(engine);
        m_idle.push_back(engine);
    }
}

void TextRecognizer::stop()
{
    m_stopped = true;
}

QStringList TextRecognizer::recognize(QImage image)
{
    if (image.isNull() || m_stopped)
        return {};
    TessBaseAPI *engine = take();
    if (!engine) {
        QMutexLocker locker(&m_lock);
        if (m_library)
            --m_busy;
        return {};
    }
    const Library &lib = *m_library;
    QStringList lines;
    // Transparent pixels would turn black: dark text on them would vanish.
    // Flattened onto white, then in the byte order Tesseract reads (red,
    // green, blue, unused), both in place.
    std::optional<QImage> flat = ImageTools::normalized(std::move(image), true);
    if (flat)
        flat->convertTo(QImage::Format_RGBX8888);
    ETEXT_DESC *monitor = lib.monitorCreate();
    lib.monitorSetCancelThis(monitor, &m_stopped);
    lib.monitorSetCancelFunc(monitor, [](void *stopped, int) { return static_cast<std::atomic<bool> *>(stopped)->load(); });
    if (flat && !flat->isNull()) {
        lib.setImage(engine, flat->constBits(), flat->width(), flat->height(), 4, int(flat->bytesPerLine()));
        lib.setSourceResolution(engine, 96);
    }
    if (flat && !flat->isNull() && lib.recognize(engine, monitor) == 0) {
        if (TessResultIterator *it = lib.iterator(engine)) {
            do {
                char *text = lib.text(it, tesseract::RIL_TEXTLINE);
                if (!text)
                    continue;
                const QString line = QString::fromUtf8(text).trimmed();
                lib.deleteText(text);
                if (!line.isEmpty())
                    lines.append(line);
            } while (lib.next(it, tesseract::RIL_TEXTLINE));
            lib.deleteIterator(it);
        }
    }
    lib.monitorDelete(monitor);
    giveBack(engine);
    return lines;
}

void TextRecognizer::releaseIdle()
{
    std::vector<TessBaseAPI *> engines;
    {
        QMutexLocker locker(&m_lock);
        engines.swap(m_idle);
    }
    if (engines.empty())
        return;
    for (TessBaseAPI *engine : engines) {
        m_library->end(engine);
        m_library->destroy(engine);
    }
    // The word lists stay in a process-wide cache until asked to go, and
    // only once no engine holds them any more.
    if (TessBaseAPI *sweeper = m_library->create()) {
        m_library->clearCache(sweeper);
        m_library->destroy(sweeper);
    }
#if defined(__GLIBC__)
    // The model's many small blocks would otherwise stay in the heap.
    malloc_trim(0);
#endif
    // Tesseract can't be unloaded (it has GNU unique symbols); its code
    // pages and those of the libraries it brought are handed back to the
    // page cache instead, to be read again at the next recognition.
    for (const Mapping &mapping : fileMappings()) {
        if (m_libraryFiles.contains(mapping.file))
            madvise(reinterpret_cast<void *>(mapping.start), mapping.end - mapping.start, MADV_PAGEOUT);
    }
}

int TextRecognizer::loadedEngines() const
{
    QMutexLocker locker(&m_lock);
    return int(m_idle.size()) + m_busy;
}
