#pragma once

#include <QStringList>

// Tavlo's loadable modules (tavlo-camera.so, tavlo-pulse.so), each of which
// alone links a library that costs memory from the moment it is mapped.
namespace Modules {

// Next to the program in a build tree, one up for the test drivers, and the
// module folder of an installed copy.
QStringList folders();

// Loads the module `name` from the first of `folders` that has it and
// returns its `symbol`; null when none does. A loaded module stays loaded:
// its threads and the libraries it brought live on.
QFunctionPointer resolve(const QString &name, const char *symbol, const QStringList &folders);

} // namespace Modules
