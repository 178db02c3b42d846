#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One Tavlo per user and display: a second start asks the running one to
// toggle its panel and leaves.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject *parent = nullptr);

    // True when this process is the only Tavlo; otherwise the running one
    // has been asked to toggle its panel.
    bool claim();

signals:
    void toggleRequested();

private:
    QString m_name;
    QLocalServer m_server;
};
