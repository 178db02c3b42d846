#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// The private folder that holds the pocket's own files: "TavloPocket-<uid>"
// in the user's temporary folder, mode 0700. Another user can create a name
// in a shared /tmp first, so the folder is only used when it is a real
// directory (no symlink) owned by this user with exactly that mode. Only
// files directly inside it count as staged, and only those are ever deleted.
class StagingFolder
{
public:
    StagingFolder(const QString &temporaryRoot, uid_t owner);

    QString path() const { return m_path; }

    // Creates the folder when it is missing and checks it; the reason it
    // can't be used, or nothing when it can. Safe on any thread.
    std::optional<QString> prepare() const;
    bool usable() const { return !prepare(); }

    // A new file name in the folder: "Pocket-<UUID>.<ext>".
    QString newFilePath(const QString &extension) const;

    // The file's canonical parent folder is the staging folder.
    bool isStaged(const QString &filePath) const;
    // Deletes the file when it is staged; anything else is left alone.
    bool removeIfStaged(const QString &filePath) const;

private:
    QString m_path;
    uid_t m_owner;
};
