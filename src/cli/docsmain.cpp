// tavlo-docs: writes the manual page or the bash completion made from the
// command table, at build time.
//   tavlo-docs man|bash OUT
#include "commandline.h"
#include "common/version.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavlo-docs man|bash OUT\n");
        return 2;
    }
    const QByteArray what = argv[1];
    QString text;
    if (what == "man")
        text = CommandLine::manPage(tavloVersion());
    else if (what == "bash")
        text = CommandLine::bashCompletion();
    else {
        std::fprintf(stderr, "tavlo-docs: man or bash, not %s\n", argv[1]);
        return 2;
    }
    QSaveFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "tavlo-docs: can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
