#include "textrecognizer.h"

#include "imagetools.h"
#include "pagesplit.h"

#include <QFile>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <dlfcn.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>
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
    void (*ompMaxActiveLevels)(int) = nullptr; // libgomp's, when Tesseract brought it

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
    lib->ompMaxActiveLevels = reinterpret_cast<void (*)(int)>(dlsym(lib->handle, "omp_set_max_active_levels"));
    m_library = std::move(lib);
    return m_library.get();
}

// A band of rows of the flattened picture, read by one engine.
struct TextRecognizer::Part
{
    const uchar *bits = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
};

// Counts a recognition in before its engine exists, so that releaseIdle()
// and loadedEngines() see it. A spare one (for the second part of a
// picture) only while fewer engines run than the machine has cores.
bool TextRecognizer::enter(bool spare)
{
    QMutexLocker locker(&m_lock);
    if (!library() || (spare && m_busy >= QThread::idealThreadCount()))
        return false;
    ++m_busy;
    return true;
}

TessBaseAPI *TextRecognizer::engine()
{
    const Library &lib = *m_library;
    {
        QMutexLocker locker(&m_lock);
        if (!m_idle.empty()) {
            TessBaseAPI *engine = m_idle.back();
            m_idle.pop_back();
            return engine;
        }
    }
    TessBaseAPI *engine = lib.create();
    const QByteArray path = m_dataPath.toLocal8Bit();
    if (!engine
        || lib.init(engine, path.isEmpty() ? nullptr : path.constData(), m_language.toLatin1().constData(),
                    tesseract::OEM_LSTM_ONLY)
            != 0) {
        if (engine)
            lib.destroy(engine);
        return nullptr;
    }
    lib.setVariable(engine, "debug_file", "/dev/null");
    return engine;
}

void TextRecognizer::leave(TessBaseAPI *engine)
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

QStringList TextRecognizer::read(TessBaseAPI *engine, const Part &part)
{
    const Library &lib = *m_library;
    // OpenMP's team of threads inside Tesseract spins for cores that the
    // other jobs of a busy machine hold: one thread per engine is several
    // times faster there, and two engines still use two cores. Tesseract
    // asks for its team size in each parallel region, so only "no active
    // levels" keeps every region on the calling thread; libgomp keeps that
    // limit for each thread, so every thread that reads sets it.
    if (lib.ompMaxActiveLevels)
        lib.ompMaxActiveLevels(0);
    QStringList lines;
    ETEXT_DESC *monitor = lib.monitorCreate();
    lib.monitorSetCancelThis(monitor, &m_stopped);
    lib.monitorSetCancelFunc(monitor, [](void *stopped, int) { return static_cast<std::atomic<bool> *>(stopped)->load(); });
    // The engine copies the rows it is given: two engines hold a part each,
    // together no more than one engine held of the whole picture.
    lib.setImage(engine, part.bits, part.width, part.height, 4, part.bytesPerLine);
    lib.setSourceResolution(engine, 96);
    if (!m_stopped && lib.recognize(engine, monitor) == 0) {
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
    return lines;
}

// The part's lines with an engine of its own; nothing when no engine could
// start. Ends the count enter() began either way.
std::optional<QStringList> TextRecognizer::readPart(const Part &part)
{
    TessBaseAPI *engine = this->engine();
    std::optional<QStringList> lines;
    if (engine)
        lines = read(engine, part);
    leave(engine);
    return lines;
}

QStringList TextRecognizer::recognize(QImage image)
{
    if (image.isNull() || m_stopped || !enter(false))
        return {};
    // Transparent pixels would turn black: dark text on them would vanish.
    // Flattened onto white, then in the byte order Tesseract reads (red,
    // green, blue, unused), both in place.
    std::optional<QImage> flat = ImageTools::normalized(std::move(image), true);
    if (flat)
        flat->convertTo(QImage::Format_RGBX8888);
    if (!flat || flat->isNull()) {
        leave(nullptr);
        return {};
    }
    const Part whole{flat->constBits(), flat->width(), flat->height(), int(flat->bytesPerLine())};
    const std::optional<int> cut = PageSplit::balancedCut(*flat);
    if (!cut || !enter(true))
        return readPart(whole).value_or(QStringList());

    // Lines never cross the cut, and each part is read top to bottom:
    // the upper part's lines, then the lower part's, are the whole's order.
    const Part upper{whole.bits, whole.width, *cut, whole.bytesPerLine};
    const Part lower{whole.bits + qsizetype(*cut) * whole.bytesPerLine, whole.width, whole.height - *cut,
                     whole.bytesPerLine};
    std::optional<QStringList> lowerLines;
    std::thread second;
    try {
        second = std::thread([&] { lowerLines = readPart(lower); });
    } catch (const std::system_error &) {
        leave(nullptr); // no thread to be had: this one reads both parts
    }
    const std::optional<QStringList> lines = readPart(upper);
    if (second.joinable())
        second.join();
    // Without a second engine this thread reads the lower part after the upper.
    if (!lowerLines && lines && enter(false))
        lowerLines = readPart(lower);
    QStringList all = lines.value_or(QStringList());
    all += lowerLines.value_or(QStringList());
    return all;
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
