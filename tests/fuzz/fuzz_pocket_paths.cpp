// Pocket.Add's paths as any caller on the bus may send them: the text
// checks, then the file checks on a fixture tree. The input is the tree
// (two length bytes, then pairs as FixtureTree reads them), a count byte,
// and each path: a flag byte (bit 0: below the tree; bit 1: sixteen times
// over, to pass PATH_MAX), two length bytes and its UTF-8 bytes.
#include "fuzzsupport.h"
#include "pocket/filepocket.h"
#include "bus/pocketpaths.h"

#include <climits>

namespace {

// Longest a message may be: a cut path made plain (six characters at most
// for each of its 120) and the words around it.
constexpr qsizetype maxMessage = 120 * 6 + 200;

void checkMessage(const QString &error)
{
    Fuzz::check(!error.isEmpty(), "a refusal without a reason");
    Fuzz::check(error.size() <= maxMessage, "a message that holds too much of the path");
    for (const char32_t c : error.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        Fuzz::check(category != QChar::Other_Control && category != QChar::Other_Format
                        && category != QChar::Separator_Line && category != QChar::Separator_Paragraph
                        && category != QChar::Other_Surrogate,
                    "a message with a character that is not plain");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Reader in(data, size);
    const Fuzz::FixtureTree tree(in.raw(in.u16()));
    QStringList paths;
    for (int i = 0, count = in.u8() % 8; i < count; ++i) {
        const uint8_t flags = in.u8();
        QString path = QString::fromUtf8(in.raw(in.u16()));
        if (flags & 2)
            path = path.repeated(16);
        if (flags & 1)
            path.prepend(tree.root() + u'/');
        paths.append(path);
    }

    const PocketPaths::Checked text = PocketPaths::checkText(paths, FilePocket::capacity);
    if (!text.ok()) {
        Fuzz::check(text.paths.isEmpty(), "paths passed along with a refusal");
        checkMessage(text.error);
        return 0;
    }
    Fuzz::check(text.paths == paths, "paths that passed, changed");
    Fuzz::check(!paths.isEmpty() && paths.size() <= FilePocket::capacity, "more paths than the pocket holds");
    for (const QString &path : paths) {
        Fuzz::check(path.startsWith(u'/'), "a path that is not absolute");
        Fuzz::check(!path.contains(QChar(0)), "a path with a NUL");
        Fuzz::check(QFile::encodeName(path).size() < PATH_MAX, "a path the system does not take");
    }

    const PocketPaths::Checked files = PocketPaths::checkFiles(text.paths);
    if (!files.ok()) {
        Fuzz::check(files.paths.isEmpty(), "paths passed along with a refusal");
        checkMessage(files.error);
        return 0;
    }
    Fuzz::check(files.paths == paths, "files that passed, changed");
    for (const QString &path : paths)
        Fuzz::check(QFileInfo(path).isFile(), "something else than a file taken");
    return 0;
}
