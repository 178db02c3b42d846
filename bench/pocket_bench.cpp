// Pocket figures: decoding in the helper process against decoding in
// process, text recognition of a screenshot-sized picture in process
// against the `tesseract` command on the same file, and compression of a
// 12 MP photo and the screenshot against `cjpeg -quality 78` given the same
// pixels, in the same run.
// Usage: pocket_bench [runs]
//        pocket_bench pasted [runs]    (Compress of a pasted picture, click to item)
//        pocket_bench fixture DIR      (the screenshot and its text)
//        pocket_bench recognize FILE   (the pocket's recognition as one process)
//        pocket_bench compress IN OUT  (the pocket's Compress as one process)
#include "platform/sim/simmachine.h"
#include "pocket/filepocket.h"
#include "pocket/imagetools.h"
#include "pocket/picturedecoder.h"
#include "pocket/textrecognizer.h"
#include "support/screenshotfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QBuffer>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Run
{
    double ms = 0;
    QByteArray output;
};

Run runCommand(const QString &program, const QStringList &args, const QStringList &env = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : env)
        environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    return {ms, process.readAllStandardOutput()};
}

// User and system time of this process and of its children waited for.
double cpuMs()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return total;
}

// A line of /proc/self/status, such as "VmRSS:", in KiB.
qint64 residentKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Starts the peak resident size (VmHWM) over from the present size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs the event loop until done() holds.
void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// Compress of a pasted picture, from the click to the item holding its JPEG:
// decode, redraw, JPEG quality 78, the item's file replaced. The paste
// itself (its decode in the helper, the staged file) is not timed. CPU time
// counts this process and the helpers it waited for.
void pastedCompress(const QString &label, const QByteArray &bytes, const QString &type, int runs)
{
    SimMachine machine;
    FilePocket pocket(machine.clip, machine.fileDesk, machine.work, machine.manualClock, ::getuid());
    pocket.setDecoder(QStringLiteral(TAVLO_DECODE_HELPER));
    QList<double> times, cpuTimes;
    for (int r = 0; r < runs + 1; ++r) {
        auto *data = new QMimeData;
        data->setData(type, bytes);
        machine.clip.setMimeData(data);
        pocket.pasteFromClipboard();
        waitFor([&] { return pocket.items().size() == 1; });
        const QUrl pasted = pocket.items().first();
        QElapsedTimer timer;
        const double cpuBefore = cpuMs();
        timer.start();
        pocket.compress(pasted);
        waitFor([&] { return pocket.busyKeys().isEmpty(); });
        const double ms = timer.nsecsElapsed() / 1e6;
        const double cpu = cpuMs() - cpuBefore;
        const bool converted = pocket.items().first().toLocalFile().endsWith(QLatin1String(".jpeg"));
        pocket.clear();
        if (!converted) {
            std::printf("  %-34s not converted: %s\n", qPrintable(label), qPrintable(pocket.statusText()));
            return;
        }
        if (r > 0) { // the first: the file cache, the pools' threads
            times.append(ms);
            cpuTimes.append(cpu);
        }
    }
    std::printf("  %-34s %8.1f ms wall %8.1f ms CPU\n", qPrintable(label), median(times), median(cpuTimes));
}

int pasted(int runs)
{
    std::printf("Compress of a pasted picture (click to converted item), median of %d\n", runs);
    const QImage shot = ScreenshotFixture::screenshot();
    pastedCompress(QStringLiteral("1920x1080 screenshot, pasted JPEG"), encoded(shot, "jpeg"),
                   QStringLiteral("image/jpeg"), runs);
    pastedCompress(QStringLiteral("1920x1080 screenshot, pasted PNG"), encoded(shot, "png"),
                   QStringLiteral("image/png"), runs);
    // The photo of the compression figures below.
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    if (QProcess::execute(QStringLiteral("convert"),
                          {QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("-size"),
                           QStringLiteral("4000x3000"), QStringLiteral("plasma:fractal"),
                           QStringLiteral("-attenuate"), QStringLiteral("0.3"), QStringLiteral("+noise"),
                           QStringLiteral("Gaussian"), QStringLiteral("-quality"), QStringLiteral("95"), photo})
        == 0) {
        QFile file(photo);
        if (file.open(QIODevice::ReadOnly))
            pastedCompress(QStringLiteral("4000x3000 photo, pasted JPEG"), file.readAll(),
                           QStringLiteral("image/jpeg"), runs);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("pasted"))
        return pasted(args.size() > 2 ? std::max(1, args[2].toInt()) : 5);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("screenshot.png"));
    ScreenshotFixture::screenshot().save(shot);
    const QString known = ScreenshotFixture::knownLines().join(u'\n');
    if (args.size() > 2 && args[1] == QLatin1String("fixture")) {
        // The screenshot and its text, for timing the whole processes by hand.
        ScreenshotFixture::screenshot().save(args[2] + QStringLiteral("/screenshot.png"));
        QFile text(args[2] + QStringLiteral("/screenshot.txt"));
        return text.open(QIODevice::WriteOnly) && text.write(known.toUtf8() + '\n') > 0 ? 0 : 1;
    }
    const PictureDecoder decoder(QStringLiteral(TAVLO_DECODE_HELPER));
    if (args.size() > 3 && args[1] == QLatin1String("compress")) {
        // The pocket's Compress as one process: decode, redraw, JPEG quality
        // 78; with the resident memory it added at its peak.
        const qint64 before = residentKiB("VmRSS:");
        resetPeak();
        ImageTools::Loaded loaded = decoder.load(args[2]);
        const qint64 decoded = loaded.image.sizeInBytes();
        auto flat = ImageTools::normalized(std::move(loaded.image), true);
        const bool ok = flat && ImageTools::write(std::move(*flat), args[3], "jpeg", 0.78);
        const qint64 added = residentKiB("VmHWM:") - before;
        std::printf("decoded picture %.1f MB, peak resident memory added %.1f MB (%.2fx)\n", decoded / 1e6,
                    added * 1024 / 1e6, added * 1024.0 / double(std::max<qint64>(decoded, 1)));
        return ok ? 0 : 1;
    }
    if (args.size() > 2 && args[1] == QLatin1String("recognize")) {
        // The pocket's whole path as one process: decode, engines started, read.
        TextRecognizer engines;
        std::printf("%s\n", qPrintable(engines.recognize(decoder.load(args[2]).image).join(u'\n')));
        return 0;
    }

    // Recognition: each in-process run starts from no loaded engine, as a
    // "Copy Text" does after the pocket released it. Tesseract's command
    // runs its network layers on one thread, as the pocket's engines do.
    // CPU time counts this process and its children (the decoding helper,
    // the command): how many cores each kept busy is CPU over wall time.
    QList<double> inProcess, command, inProcessCpu, commandCpu;
    QString text, commandText;
    TextRecognizer engines;
    for (int r = 0; r < runs + 1; ++r) {
        QElapsedTimer timer;
        const double cpuBefore = cpuMs();
        timer.start();
        text = engines.recognize(decoder.load(shot).image).join(u'\n');
        const double ms = timer.nsecsElapsed() / 1e6;
        const double cpu = cpuMs() - cpuBefore;
        engines.releaseIdle();
        const double commandBefore = cpuMs();
        const Run cli = runCommand(QStringLiteral("tesseract"), {shot, QStringLiteral("-")},
                                   {QStringLiteral("OMP_THREAD_LIMIT=1")});
        const double cliCpu = cpuMs() - commandBefore;
        commandText = QString::fromUtf8(cli.output);
        if (r == 0)
            continue; // warm-up: the file cache
        inProcess.append(ms);
        command.append(cli.ms);
        inProcessCpu.append(cpu);
        commandCpu.append(cliCpu);
    }
    std::printf("recognition, 1920x1080 screenshot of %d lines, median of %d\n", ScreenshotFixture::lineCount, runs);
    std::printf("  in process (engines loaded each time)  %8.1f ms wall %8.1f ms CPU  CER %.4f\n", median(inProcess),
                median(inProcessCpu), ScreenshotFixture::characterErrorRate(text, known));
    std::printf("  tesseract command, OMP_THREAD_LIMIT=1  %8.1f ms wall %8.1f ms CPU  CER %.4f\n", median(command),
                median(commandCpu), ScreenshotFixture::characterErrorRate(commandText, known));
    QList<double> ratios;
    for (int i = 0; i < runs; ++i)
        ratios.append(inProcess[i] / command[i]);
    std::printf("  ratio in process / command (median of pairs) %.2f\n", median(ratios));

    // Compression of a 12 MP photo: a grainy fractal (the same one each
    // run), saved as a quality 95 JPEG.
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    if (QProcess::execute(QStringLiteral("convert"),
                          {QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("-size"),
                           QStringLiteral("4000x3000"), QStringLiteral("plasma:fractal"),
                           QStringLiteral("-attenuate"), QStringLiteral("0.3"), QStringLiteral("+noise"),
                           QStringLiteral("Gaussian"), QStringLiteral("-quality"), QStringLiteral("95"), photo})
        != 0) {
        std::printf("convert is missing: no compression figures\n");
        return 0;
    }
    // Decoding: the helper's whole round trip (start, decode, pixels through
    // the pipe) against a decode in this process, and the helper alone on a
    // picture of one pixel.
    const QString dot = dir.filePath(QStringLiteral("dot.png"));
    QImage(1, 1, QImage::Format_RGB32).save(dot);
    std::printf("decoding, median of %d\n", runs);
    for (const auto &[label, path] : {std::pair{"1x1 PNG", dot}, std::pair{"1920x1080 PNG screenshot", shot},
                                      std::pair{"4000x3000 JPEG photo", photo}}) {
        QList<double> helper, here;
        for (int r = 0; r < runs + 1; ++r) {
            QElapsedTimer timer;
            timer.start();
            const bool helped = decoder.load(path).status == ImageTools::LoadStatus::Ok;
            const double viaHelper = timer.nsecsElapsed() / 1e6;
            timer.restart();
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const bool read = !reader.read().isNull();
            const double inProcess = timer.nsecsElapsed() / 1e6;
            if (r == 0 || !helped || !read)
                continue;
            helper.append(viaHelper);
            here.append(inProcess);
        }
        if (helper.isEmpty()) {
            std::printf("  %-26s could not be decoded\n", label);
            continue;
        }
        std::printf("  %-26s helper %8.1f ms   in process %8.1f ms   difference %+7.1f ms\n", label,
                    median(helper), median(here), median(helper) - median(here));
    }

    // Compression: the pocket's JPEG against cjpeg given the same pixels
    // (those the pocket decoded, as a PPM file), quality 78 each.
    std::printf("compression to JPEG quality 78, median of %d\n", runs);
    for (const auto &[label, path] : {std::pair{"4000x3000 photo", photo}, std::pair{"1920x1080 screenshot", shot}}) {
        const QString ppm = dir.filePath(QStringLiteral("decoded.ppm"));
        auto pixels = ImageTools::normalized(decoder.load(path).image, true);
        if (!pixels || !pixels->save(ppm, "ppm")) {
            std::printf("  %s could not be decoded\n", label);
            continue;
        }
        pixels.reset();
        const QString out = dir.filePath(QStringLiteral("ours.jpeg"));
        QList<double> ours, cjpeg;
        for (int r = 0; r < runs + 1; ++r) {
            auto flat = ImageTools::normalized(decoder.load(path).image, true);
            QElapsedTimer timer;
            timer.start();
            const bool ok = flat && ImageTools::write(std::move(*flat), out, "jpeg", 0.78);
            const double ms = timer.nsecsElapsed() / 1e6;
            const double them = runCommand(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QStringLiteral("78"),
                                                                      QStringLiteral("-progressive"), ppm}).ms;
            if (r == 0 || !ok)
                continue;
            ours.append(ms);
            cjpeg.append(them);
        }
        auto size = [&](const QStringList &options) {
            return double(runCommand(QStringLiteral("cjpeg"), QStringList{QStringLiteral("-quality"), QStringLiteral("78")} + options + QStringList{ppm})
                              .output.size());
        };
        const double plain = size({});
        const double optimized = size({QStringLiteral("-optimize")});
        const double progressive = size({QStringLiteral("-progressive")});
        const double mine = double(QFileInfo(out).size());
        std::printf("  %s\n", label);
        std::printf("    sizes: ours %.0f KB, cjpeg %.0f KB, -optimize %.0f KB, -progressive %.0f KB\n", mine / 1e3,
                    plain / 1e3, optimized / 1e3, progressive / 1e3);
        std::printf("    ours / cjpeg %.3f, / -optimize %.3f, / -progressive %.3f\n", mine / plain, mine / optimized,
                    mine / progressive);
        std::printf("    time: writing in process %.1f ms, cjpeg -progressive from the PPM %.1f ms\n", median(ours),
                    median(cjpeg));
        // Peak memory in a process of its own, where the heap holds nothing
        // from the runs before.
        const Run alone = runCommand(QCoreApplication::applicationFilePath(), {QStringLiteral("compress"), path, out},
                                     {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        std::printf("    %s", alone.output.constData());
    }
    return 0;
}
