#pragma once

#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

// Tesseract engines for the worker threads: a thread takes an engine of its
// own for one recognition and gives it back, so no engine is ever shared.
// An engine holds some 40 MB of model data; releaseIdle() frees them when
// no recognition runs.
class TextRecognizer
{
public:
    explicit TextRecognizer(QString dataPath = QString(), QString language = QStringLiteral("eng"));
    ~TextRecognizer();

    // The text lines of the picture, best candidate each, top to bottom;
    // empty when there is none or no engine could start. Any thread.
    QStringList recognize(const QImage &image);

    void releaseIdle();
    int loadedEngines() const;

private:
    std::unique_ptr<tesseract::TessBaseAPI> take();
    void giveBack(std::unique_ptr<tesseract::TessBaseAPI> engine);

    QString m_dataPath;
    QString m_language;
    mutable QMutex m_lock;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> m_idle;
    int m_busy = 0;
};
