#pragma once

#include "platform/loginitemservice.h"

#include <QString>
#include <QStringList>

// Open at login through an XDG autostart entry, "tavlo.desktop" in the
// autostart folder of the user's configuration home.
class XdgAutostart : public LoginItemService
{
public:
    // configHome: usually ~/.config; binary: the running program's absolute
    // path; tempFolders: folders whose copies are not worth registering.
    XdgAutostart(QString configHome, QString binary, QStringList tempFolders);

    int status() override;
    std::optional<QString> registerApp() override;
    std::optional<QString> unregisterApp() override;

    QString entryPath() const;

    // Desktop-entry Exec quoting of one program path, and its reverse for the
    // first word of an Exec value. Exposed for the tests.
    static QString quoteExec(const QString &program);
    static QString execProgram(const QString &execValue);

private:
    bool runsFromTemporaryPlace() const;
    bool isOurs(const QHash<QString, QString> &entry) const;

    QString m_configHome;
    QString m_binary;
    QStringList m_tempFolders;
};
