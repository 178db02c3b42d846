#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// One Tavlo per user and display: a second start asks the running one to
// toggle its panel and leaves. They talk over a Unix socket that only this
// user may reach; a peer of another user is not listened to.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QString path, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the only Tavlo; otherwise the running one
    // has been asked to toggle its panel.
    bool claim();

signals:
    void toggleRequested();

private:
    void acceptPeer();

    QString m_path;
    int m_listener = -1;
    QSocketNotifier *m_notifier = nullptr;
};
