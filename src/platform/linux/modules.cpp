/*
 * Loads Tavlo's optional shared modules by trying folders in order and returning the first
 * matching exported symbol.
 */
#include "modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace Modules {

QStringList folders()
{
    const QDir app(QCoreApplication::applicationDirPath());
    // An absolute TAVLO_MODULE_DIR is used as is, and a relative one is taken from the program's
    // folder; cleanPath folds away any "..".
    return {app.path(), app.filePath(QStringLiteral("..")),
            QDir::cleanPath(app.filePath(QStringLiteral(TAVLO_MODULE_DIR)))};
}

QFunctionPointer resolve(const QString &name, const char *symbol, const QStringList &folders)
{
    for (const QString &folder : folders) {
        QLibrary module(QDir(folder).filePath(name));
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (!module.load())
            continue;
        // A module that loads but lacks the symbol stays loaded, and the search moves on to the
        // next folder.
        if (QFunctionPointer found = module.resolve(symbol))
            return found;
    }
    return nullptr;
}

} // namespace Modules
