#include "textrecognizer.h"

#include <QMutexLocker>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

TextRecognizer::TextRecognizer(QString dataPath, QString language)
    : m_dataPath(std::move(dataPath)), m_language(std::move(language))
{
}

TextRecognizer::~TextRecognizer() = default;

std::unique_ptr<tesseract::TessBaseAPI> TextRecognizer::take()
{
    {
        QMutexLocker locker(&m_lock);
        ++m_busy;
        if (!m_idle.empty()) {
            auto engine = std::move(m_idle.back());
            m_idle.pop_back();
            return engine;
        }
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = m_dataPath.toLocal8Bit();
    if (engine->Init(path.isEmpty() ? nullptr : path.constData(), m_language.toLatin1().constData(),
                     tesseract::OEM_LSTM_ONLY)
        != 0)
        return nullptr;
    // Tesseract's own variables: no debug files, no words from the user's dictionaries.
    engine->SetVariable("debug_file", "/dev/null");
    return engine;
}

void TextRecognizer::giveBack(std::unique_ptr<tesseract::TessBaseAPI> engine)
{
    QMutexLocker locker(&m_lock);
    --m_busy;
    if (engine) {
        engine->Clear();
        m_idle.push_back(std::move(engine));
    }
}

QStringList TextRecognizer::recognize(const QImage &image)
{
    if (image.isNull())
        return {};
    // OpenMP's team of threads inside Tesseract spins for cores that the
    // other jobs of a busy machine hold: one thread per recognition is
    // several times faster there, and recognitions of several items still
    // run side by side on the pool. Tesseract asks for its team size in
    // each parallel region, so only "no active levels" (global in libgomp)
    // keeps every region on the calling thread.
    omp_set_max_active_levels(0);

    auto engine = take();
    QStringList lines;
    if (engine) {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        engine->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        engine->SetSourceResolution(96);
        if (engine->Recognize(nullptr) == 0) {
            std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
            if (it) {
                do {
                    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    if (!text)
                        continue;
                    const QString line = QString::fromUtf8(text.get()).trimmed();
                    if (!line.isEmpty())
                        lines.append(line);
                } while (it->Next(tesseract::RIL_TEXTLINE));
            }
        }
    }
    giveBack(std::move(engine));
    return lines;
}

void TextRecognizer::releaseIdle()
{
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> engines;
    {
        QMutexLocker locker(&m_lock);
        engines.swap(m_idle);
    }
    for (auto &engine : engines)
        engine->End();
    engines.clear();
#if defined(__GLIBC__)
    // The model's many small blocks would otherwise stay in the heap.
    malloc_trim(0);
#endif
}

int TextRecognizer::loadedEngines() const
{
    QMutexLocker locker(&m_lock);
    return int(m_idle.size()) + m_busy;
}
