#include "settingsstore.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/regularfile.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <optional>

using namespace std::chrono_literals;

namespace {
// Far more than a setup of many monitors and applications takes.
constexpr qint64 maxFileSize = 1 << 20;
// A burst of changes (a range dragged, several ticks) makes one write.
constexpr auto saveDelay = 500ms;
} // namespace

// What the writing thread shares with the GUI thread, under its lock: the
// newest bytes to write, which replace any not yet written.
struct SettingsStore::Writer
{
    QMutex lock;
    std::optional<QByteArray> pending;
    bool running = false;
};

SettingsStore::SettingsStore(QString path, Clock &clock, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_clock(clock), m_writer(std::make_shared<Writer>())
{
    m_pool.setObjectName(QStringLiteral("com.tavlo.settings"));
    m_pool.setMaxThreadCount(1);
    load();
}

SettingsStore::~SettingsStore()
{
    flush();
}

void SettingsStore::load()
{
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return; // nothing saved yet
    const std::optional<QByteArray> bytes = RegularFile::read(m_path, maxFileSize);
    if (!bytes) {
        setAside(QStringLiteral("not a regular file of at most %1 bytes that Tavlo may read").arg(maxFileSize));
        return;
    }
    // What an empty file holds is the defaults: nothing to set aside.
    if (bytes->trimmed().isEmpty())
        return;
    QString problem;
    QStringList skipped;
    const std::optional<SettingsFile::Parsed> parsed = SettingsFile::parse(*bytes, &problem, &skipped);
    if (!parsed) {
        setAside(problem);
        return;
    }
    if (!skipped.isEmpty())
        qCInfo(lcSettings).noquote() << "settings of the wrong kind left out:" << skipped.join(QStringLiteral(", "));
    if (parsed->version > SettingsFile::version)
        qCInfo(lcSettings) << "the settings were written in a later format," << parsed->version
                           << "; what this Tavlo does not know is kept as it is";
    m_settings = parsed->settings;
    m_document = parsed->document;
}

void SettingsStore::setAside(const QString &why)
{
    const QString stamp = m_clock.now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = m_path + QStringLiteral(".bad-") + stamp;
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + u'-' + QString::number(n);
    if (QFile::rename(m_path, aside)) {
        qCWarning(lcSettings).noquote() << "the settings file" << m_path << "can't be read (" + why + "); set aside as"
                                        << aside;
        m_loadNote = tr("Your saved settings could not be read. Tavlo set them aside as %1 and started from its "
                        "defaults.")
                         .arg(QFileInfo(aside).fileName());
        setNote(m_loadNote);
        return;
    }
    // Never written over: what is in it may still be the user's.
    m_writable = false;
    qCWarning(lcSettings).noquote() << "the settings file" << m_path << "can't be read (" + why
                                           + ") nor set aside; nothing is saved until the next start";
    m_loadNote = tr("Your saved settings in %1 could not be read. Tavlo leaves the file as it is and saves no "
                    "changes until it starts again.")
                     .arg(m_path);
    setNote(m_loadNote);
}

void SettingsStore::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    emit noteChanged();
}

void SettingsStore::save(const Settings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    m_changed = true;
    if (!m_writable)
        return;
    if (!m_delay) {
        m_delay = m_clock.createTimer();
        connect(m_delay.get(), &Timer::fired, this, &SettingsStore::writeNow);
    }
    if (!m_delay->isActive())
        m_delay->start(saveDelay, false, 200ms);
}

void SettingsStore::writeNow()
{
    if (m_delay)
        m_delay->stop();
    // A file read and never changed stays as it was, byte for byte.
    if (!m_writable || !std::exchange(m_changed, false))
        return;
    const QByteArray bytes = SettingsFile::serialize(m_settings, m_document);
    if (bytes == m_written)
        return;
    m_written = bytes;
    {
        QMutexLocker locker(&m_writer->lock);
        m_writer->pending = bytes;
        if (m_writer->running)
            return;
        m_writer->running = true;
    }
    const std::weak_ptr<Writer> weak = m_writer;
    // The pool is waited for before this store goes, so `this` outlives the
    // task; an answer still queued when it goes is dropped with it.
    m_pool.start([this, weak, path = m_path] {
        const std::shared_ptr<Writer> writer = weak.lock();
        if (!writer)
            return;
        for (;;) {
            QByteArray next;
            {
                QMutexLocker locker(&writer->lock);
                if (!writer->pending) {
                    writer->running = false;
                    return;
                }
                next = *std::exchange(writer->pending, std::nullopt);
            }
            QString error;
            QSaveFile file(path);
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                error = QStringLiteral("can't make the folder %1").arg(QFileInfo(path).absolutePath());
            else if (!file.open(QIODevice::WriteOnly) || file.write(next) != next.size() || !file.commit())
                error = file.errorString();
            QMetaObject::invokeMethod(
                this,
                [this, error] {
                    if (error.isEmpty()) {
                        if (!m_writeFailed)
                            return;
                        m_writeFailed = false;
                        setNote(m_loadNote);
                        return;
                    }
                    qCWarning(lcSettings).noquote() << "the settings could not be saved to" << m_path << ":" << error;
                    // The next change tries again, with all there is.
                    m_written.clear();
                    m_writeFailed = true;
                    setNote(tr("Tavlo could not save your settings: %1").arg(error));
                },
                Qt::QueuedConnection);
        }
    });
}

void SettingsStore::flush()
{
    writeNow();
    m_pool.waitForDone();
}
