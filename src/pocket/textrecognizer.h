#pragma once

#include <QImage>
#include <QMutex>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}
using TessEngine = tesseract::TessBaseAPI;

// Tesseract engines for the worker threads: a thread takes an engine of its
// own for one recognition and gives it back, so no engine is ever shared.
// A large picture with a row free of text is read in two parts by two
// engines side by side while a core is spare (one engine runs a single
// thread). An engine holds tens of MB of model data; releaseIdle() frees
// them when no recognition runs. The library itself (with curl, archive and
// image libraries behind it) is loaded at the first recognition, not at
// start.
class TextRecognizer
{
public:
    explicit TextRecognizer(QString dataPath = QString(), QString language = QStringLiteral("eng"));
    ~TextRecognizer();

    // The text lines of the picture, best candidate each, top to bottom;
    // empty when there is none or no engine could start. Any thread. The
    // picture is flattened in place, so that a large one is not held twice.
    QStringList recognize(QImage image);

    // Ends running recognitions soon (with what they read so far) and
    // refuses new ones: quitting does not wait for a long recognition.
    void stop();

    void releaseIdle();
    int loadedEngines() const;

private:
    struct Library;
    struct Part;
    const Library *library();
    bool enter(bool spare);
    TessEngine *engine();
    void leave(TessEngine *engine);
    std::optional<QStringList> readPart(const Part &part);
    QStringList read(TessEngine *engine, const Part &part);

    QString m_dataPath;
    QString m_language;
    mutable QMutex m_lock;
    std::unique_ptr<Library> m_library; // bound once, kept: Tesseract can't be unloaded
    QStringList m_libraryFiles;         // what loading it mapped into the process
    bool m_libraryTried = false;
    std::atomic<bool> m_stopped = false;
    std::vector<TessEngine *> m_idle;
    int m_busy = 0; // engines taken, or about to be
};
