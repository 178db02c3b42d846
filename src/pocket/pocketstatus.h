#pragma once

#include <QObject>
#include <QString>

class StagingFolder;

// The message under the pocket's items: the last thing that went wrong.
class PocketStatus : public QObject
{
    Q_OBJECT

public:
    explicit PocketStatus(const StagingFolder &staging, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void set(const QString &text);
    // A new action starts with no message, but an unusable staging folder
    // stays worth a warning for as long as it lasts.
    void reset();

signals:
    void changed();

private:
    const StagingFolder &m_staging;
    QString m_text;
};
