#pragma once

#include <QObject>
#include <QString>
#include <sys/types.h>
#include <unistd.h>

class QSocketNotifier;

// One Tavlo per user and display: a second start asks the running one to
// toggle its panel and leaves. Who runs is decided by a lock file held for
// the life of the process, so two starts at the same moment can't both win;
// the winner then listens on a Unix socket beside it. Both live in a folder
// only this user may enter, and neither side talks to a peer of another user.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // path: the socket's path, in a private folder (see privateFolder); the
    // lock is path + ".lock". An empty path turns the check off.
    // peerUser: the user the other end of the socket must be.
    explicit SingleInstance(QString path, QObject *parent = nullptr, uid_t peerUser = ::geteuid());
    ~SingleInstance() override;

    // True when this process is the only Tavlo; false when the running one
    // has been asked to toggle its panel, or holds the lock without answering.
    bool claim();

    // folder when it is a folder (not a link) of owner that nobody else may
    // enter, otherwise empty: in a shared folder another user's socket could
    // stand in for ours.
    static QString privateFolder(const QString &folder, uid_t owner = ::geteuid());
    // $XDG_RUNTIME_DIR when it is such a folder, else <tmp>/tavlo-<uid> when
    // that is; empty when neither is.
    static QString privateRuntimeFolder();

signals:
    void toggleRequested();

private:
    bool takeLock();
    bool listen();
    bool askRunningInstance();
    void acceptPeer();

    QString m_path;
    uid_t m_peerUser;
    int m_lock = -1;
    int m_listener = -1;
    QSocketNotifier *m_notifier = nullptr;
};
