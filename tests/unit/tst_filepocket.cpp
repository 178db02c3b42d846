// The file pocket on the simulated machine: intake, staging, removal,
// conversions and text recognition.
#include "platform/sim/simmachine.h"
#include "pocket/filepocket.h"
#include "pocket/imagetools.h"
#include "pocket/itemprovider.h"
#include "pocket/stagingcopy.h"
#include "pocket/stagingfolder.h"
#include "support/pocketfixture.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QMimeData>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Registers the copy result enum with Qt's meta-type system, so that stagingCopies_data can store
// a StagingCopy::Result in a QTest column and stagingCopies can fetch it back.
Q_DECLARE_METATYPE(StagingCopy::Result)

using namespace std::chrono_literals;
using namespace PocketFixture;

namespace {

// Every background job has finished and handed its result back (a result
// may start the next job: a pasted picture, once staged, is added).
void settle(FilePocket &pocket)
{
    // Three rounds, because a result handed back on this thread can start another job. Each round
    // waits for both pools and then delivers what they queued, so a chain up to three jobs deep
    // has settled when this returns; a deeper chain would still be running.
    for (int round = 0; round < 3; ++round) {
        // The intake pool is the pocket's own pool, where copies run. The global pool is waited
        // for separately: copiesNeverWaitBehindDecodes fills that pool with decodes while copies
        // must still get through.
        pocket.intakePool().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        // Results reach the pocket as queued events on this thread. Without this call the items
        // would stay as they were even after every job had finished.
        QCoreApplication::processEvents();
    }
}

// One pocket on a fresh simulated machine, with a temporary home for the user's files and helpers
// that make files and read the pocket's state.
struct Pocket
{
    // Members are destroyed in reverse order, so pocket goes first, before the machine parts
    // handed to its constructor and before the temporary home.
    SimMachine machine;
    QTemporaryDir home; // the user's own files
    // Held by pointer so that tests can end the pocket early, in the middle of its jobs, with
    // pocket.reset().
    std::unique_ptr<FilePocket> pocket;

    // The owner defaults to the running user's id. stagingFolderRefused shows that this id names
    // the staging folder and decides who must own it.
    explicit Pocket(uid_t owner = ::getuid())
    {
        pocket = std::make_unique<FilePocket>(machine.clip, machine.fileDesk, machine.work, machine.manualClock, owner);
        // The helper path comes from a compile-time macro. Some tests swap it later for a path
        // that does not exist or for a script that never answers.
        pocket->setDecoder(QStringLiteral(TAVLO_DECODE_HELPER));
    }
    // p->items() reaches the FilePocket directly, while p.add() and the other member functions
    // reach the helpers below.
    FilePocket *operator->() { return pocket.get(); }
    // Adds and waits for the copies of pictures to arrive.
    void add(const QList<QUrl> &urls)
    {
        pocket->add(urls);
        // A settle rather than a single wait, since a copy that arrives can start further work.
        settle(*pocket);
    }

    // Writes the bytes under the temporary home and returns the path that writeFile reports. By
    // default the file holds five bytes of text, which no picture reader takes.
    QString userFile(const QString &name, const QByteArray &bytes = "notes")
    {
        return writeFile(home.filePath(name), bytes);
    }
    // Saves the picture under the given name, with the format taken from its suffix, and returns
    // the path that save reports.
    QString userImage(const QString &name, const QImage &image = textPicture({QStringLiteral("x")}, 200))
    {
        return save(image, home.filePath(name));
    }
    QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }
    // Hidden files are listed too, so a temporary left behind by a copy would be counted. Entries
    // are sorted by name, so two calls compare equal only when they hold the same files.
    QStringList staged() const
    {
        return QDir(pocket->stagingDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Compress, the conversions and text recognition mark an item's key busy until their result is
    // handled. An empty list therefore means no such job is outstanding.
    bool idle() const { return pocket->busyKeys().isEmpty(); }
    // Puts the data on the simulated clipboard and then asks the pocket to paste from it, the same
    // order a user's copy and paste would take.
    void paste(QMimeData *data)
    {
        machine.clip.setMimeData(data);
        pocket->pasteFromClipboard();
    }
};

// Keeps every thread of a pool waiting until it goes out of scope, so that
// no job can start there meanwhile.
struct PoolHold
{
    // Starts one job per thread, and each job blocks on the semaphore, so every thread of the pool
    // is taken. Work queued later waits until the semaphore is released.
    explicit PoolHold(QThreadPool &held) : pool(held)
    {
        for (int i = 0; i < threads; ++i)
            pool.start([this] { gate.acquire(); });
    }
    // Releases exactly as many permits as jobs were started, so every held thread ends. The work
    // that queued behind them then runs.
    ~PoolHold() { gate.release(threads); }
    QThreadPool &pool;
    QSemaphore gate;
    // Declared after pool, so it reads the count from a pool that is already bound. It is read
    // once, so the release count matches the jobs started even if the pool's size changes later.
    const int threads = pool.maxThreadCount();
};

// A file address in the file system's own bytes.
QUrl nativeUrl(const QByteArray &path)
{
    // The slash is the only byte left as it is; every byte outside the unreserved set becomes %XX.
    // For example "caf\xe9.png" becomes "caf%E9.png", so the raw name reaches the URL without
    // being read as text.
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}

// The most this process has held in memory since the last call.
qint64 peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 peak = -1;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The line reads like "VmHWM:   204800 kB". After the label, the first field is the
            // figure in kB, so 204800 / 1024 gives 200 MiB. If the file or the line is missing,
            // the result stays -1.
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
        }
    }
    // Writing here resets the kernel's peak figure, so the next call measures only from now. If
    // the write fails, the next call reports the peak since the process started.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    return peak;
}

// Returns n web addresses numbered from `from`, so links(2, 100) gives page100 and page101.
// Different starting numbers keep two lists from counting as duplicates of each other.
QList<QUrl> links(int n, int from = 0)
{
    QList<QUrl> urls;
    for (int i = from; i < from + n; ++i)
        urls.append(QUrl(QStringLiteral("https://example.com/page%1").arg(i)));
    return urls;
}

} // namespace

// Each private slot runs as one test. A slot ending in _data supplies the rows for the slot of the
// same name. The slots come in four groups: intake and staging, pasting and dropping, conversions,
// and text recognition with the item actions.
class TestFilePocket : public QObject
{
    Q_OBJECT
private slots:
    void capacity_data();
    void capacity();
    void duplicatesAfterStaging();
    void linksOtherThanWebAndFiles_data();
    void linksOtherThanWebAndFiles();

    void stagingFolderRefused_data();
    void stagingFolderRefused();
    void refusedFolderStagesNothingAndDeletesNothing();
    void stagedTest_data();
    void stagedTest();
    void clearAndRemoveDeleteOnlyStagedFiles();
    void copiesArriveInOrderOffTheGuiThread();
    void clearDropsCopiesOnTheirWay();
    void specialFilesAreNotCopied_data();
    void specialFilesAreNotCopied();
    void stagingCopies_data();
    void stagingCopies();
    void copiesNeverWaitBehindDecodes();
    void copiesEndWithThePocket();
    void namesThatAreNotText_data();
    void namesThatAreNotText();
    void folderWarningStays_data();
    void folderWarningStays();

    void pasteOrder_data();
    void pasteOrder();
    void dropProviders();
    void pictureTypesTakenAsBytes();
    void pastedPngIsStagedAsItCame();
    void picturesWithoutAPlaceLeaveNoFile();

    void conversionResults_data();
    void conversionResults();
    void orientationIsApplied();
    void otherPictureFormats_data();
    void otherPictureFormats();
    void badPicturesLeaveTheItem_data();
    void badPicturesLeaveTheItem();
    void damagedPictureFromTheClipboard();
    void incompletePictureIsLeftAsItIs();
    void missingDecoderIsNamed();
    void compressAllNamesEveryFailure();
    void busyKeyStopsASecondJob();
    void compressAllConvertsImagesOnly();
    void removedDuringConversion();
    void stateFollowsTheItemThroughConversions();
    void ownPicturesSkipTheHelper_data();
    void ownPicturesSkipTheHelper();
    void userFileReplacedButKept();
    void savingsNote_data();
    void savingsNote();

    void recognisedTextGoesToTheClipboard();
    void textOnATransparentPicture();
    void pictureWithoutText();
    void copiedMovesBetweenItems();
    void recognitionOnlyForImages();
    void revealShareAndIcons();
    void namesOnOneLine_data();
    void namesOnOneLine();
};

// The pocket holds five items at most. For "seven onto three", only the first two of the drop find
// a place.
void TestFilePocket::capacity_data()
{
    QTest::addColumn<int>("holding");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("expected");
    QTest::newRow("seven onto three") << 3 << 7 << 5;
    QTest::newRow("two onto three") << 3 << 2 << 5;
    QTest::newRow("one onto five") << 5 << 1 << 5;
    QTest::newRow("seven onto none") << 0 << 7 << 5;
}

void TestFilePocket::capacity()
{
    QFETCH(int, holding);
    QFETCH(int, dropped);
    QFETCH(int, expected);
    Pocket p;
    p.add(links(holding));
    p.add(links(dropped, 100));
    // Traced for three held and seven dropped: page0 to page2 stay, page100 and page101 get in,
    // and the other five are refused.
    QCOMPARE(p->items().size(), expected);
    // The first ones of the drop got in, in order.
    QCOMPARE(p->items().mid(0, holding), links(holding));
    // When the pocket already held five, none of the drop got in, so there is no tail to check.
    if (expected > holding)
        QCOMPARE(p->items().mid(holding), links(expected - holding, 100));
}

void TestFilePocket::duplicatesAfterStaging()
{
    Pocket p;
    const QUrl doc = p.url(p.userFile("notes.txt"));
    const QUrl link("https://example.com/a");
    // The duplicate file and the duplicate link are dropped. The two that are kept stay in the
    // order they first came.
    p.add({doc, link, doc, link});
    QCOMPARE(p->items(), (QList<QUrl>{doc, link}));

    // The same outside picture twice: two copies with their own names.
    const QUrl photo = p.url(p.userImage("photo.png"));
    // An outside picture is copied into the staging folder. The same file given twice therefore
    // yields two staged copies, not one deduplicated item.
    p.add({photo, photo});
    QCOMPARE(p->items().size(), 4);
    QVERIFY(p->items()[2] != p->items()[3]);
    for (const QUrl &copy : p->items().mid(2)) {
        QVERIFY(p->isStaged(copy));
        // Each copy is named with the Pocket- prefix and keeps the picture's own suffix.
        QVERIFY(QFileInfo(copy.toLocalFile()).fileName().startsWith("Pocket-"));
        QVERIFY(copy.toLocalFile().endsWith(".png"));
    }
    // A staged item dragged out and dropped back in adds nothing.
    p.add({p->items()[2]});
    QCOMPARE(p->items().size(), 4);
    QCOMPARE(p.staged().size(), 2);
}

// Only http and https addresses that have a host, and file addresses on this machine, are taken.
// An empty status text goes with being taken, so each refusal leaves a message.
void TestFilePocket::linksOtherThanWebAndFiles_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("taken");
    QTest::newRow("https") << QUrl("https://example.com/x") << true;
    QTest::newRow("http") << QUrl("http://example.com") << true;
    QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
    QTest::newRow("custom handler") << QUrl("steam://run/1") << false;
    // A file address naming another host is not a file on this machine.
    QTest::newRow("file on another host") << QUrl("file://server/share/a.txt") << false;
    QTest::newRow("web without host") << QUrl("https:///nohost") << false;
}

void TestFilePocket::linksOtherThanWebAndFiles()
{
    QFETCH(QUrl, url);
    QFETCH(bool, taken);
    Pocket p;
    p.add({url});
    QCOMPARE(p->items().size(), taken ? 1 : 0);
    QCOMPARE(p->statusText().isEmpty(), taken);
}

// The folder is usable only when it is missing, in which case prepare creates it, or when it is a
// real folder owned by this user with no access for anyone else.
void TestFilePocket::stagingFolderRefused_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("usable");
    QTest::newRow("missing: created private") << "missing" << true;
    QTest::newRow("private folder of this user") << "private" << true;
    QTest::newRow("open to others") << "0755" << false;
    QTest::newRow("symlink to a private folder") << "symlink" << false;
    QTest::newRow("a plain file") << "file" << false;
    QTest::newRow("another user's folder") << "other" << false;
}

void TestFilePocket::stagingFolderRefused()
{
    QFETCH(QString, state);
    QFETCH(bool, usable);
    QTemporaryDir root;
    const uid_t me = ::getuid();
    // The same name that StagingFolder computes, as the check on folder.path() below confirms.
    const QString name = QStringLiteral("TavloPocket-%1").arg(me);
    const QString path = root.filePath(name);
    // The "other" folder is made here under this user's name. Once the StagingFolder for uid + 1
    // exists, the folder is renamed to that uid's name, so the folder it finds is owned by someone
    // other than the uid it was given.
    if (state == "private" || state == "other")
        QVERIFY(::mkdir(QFile::encodeName(path), 0700) == 0);
    if (state == "0755") {
        QVERIFY(::mkdir(QFile::encodeName(path), 0700) == 0);
        // mkdir's mode is reduced by the umask, so the exact 0755 is set afterwards with chmod.
        QVERIFY(::chmod(QFile::encodeName(path), 0755) == 0);
    }
    if (state == "symlink") {
        QVERIFY(::mkdir(QFile::encodeName(root.filePath("elsewhere")), 0700) == 0);
        // The link's target is a private folder of this user, and the row still expects refusal,
        // so the link itself is what gets judged.
        QVERIFY(QFile::link(root.filePath("elsewhere"), path));
    }
    if (state == "file")
        QVERIFY(!writeFile(path, "x").isEmpty());

    // Another user's folder: this user sees a folder it does not own.
    const StagingFolder folder(root.path(), state == "other" ? me + 1 : me);
    QCOMPARE(folder.path(), state == "other" ? root.filePath(QStringLiteral("TavloPocket-%1").arg(me + 1)) : path);
    if (state == "other")
        QVERIFY(QFile::rename(path, folder.path()));
    // prepare returns an optional error, and an empty result means the folder can be used. In the
    // "missing" row this is the call that creates the folder.
    const auto error = folder.prepare();
    QCOMPARE(!error.has_value(), usable);
    if (usable) {
        struct stat st {};
        // lstat, so that a symlink would be seen as one rather than followed. The 07777 mask keeps
        // the setuid, setgid and sticky bits in the comparison, so only exactly 0700 passes.
        QCOMPARE(::lstat(QFile::encodeName(folder.path()), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }
}

void TestFilePocket::refusedFolderStagesNothingAndDeletesNothing()
{
    SimMachine machine;
    QTemporaryDir root;
    machine.fileDesk.temporaryRoot = root.path();
    const QString path = root.filePath(QStringLiteral("TavloPocket-%1").arg(::getuid()));
    // As above, mkdir alone would lose group and other write bits to the umask, so chmod then
    // makes the folder open to everyone.
    QVERIFY(::mkdir(QFile::encodeName(path), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(path), 0777) == 0);
    // Planted by someone else before Tavlo started.
    const QString planted = writeFile(QDir(path).filePath("Pocket-planted.png"), "x");

    FilePocket pocket(machine.clip, machine.fileDesk, machine.work, machine.manualClock, ::getuid());
    // The warning names the folder as soon as the pocket is constructed, before anything is added.
    QVERIFY(pocket.statusText().contains(path));
    QTemporaryDir home;
    const QString photo = save(textPicture({"a"}, 100), home.filePath("photo.png"));
    // The planted file lies inside the refused folder. It is taken as an ordinary file, so clear()
    // below must not delete it.
    pocket.add({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(planted)});
    settle(pocket);
    // The picture stays the user's own file; nothing is written to the folder.
    QCOMPARE(pocket.items().first(), QUrl::fromLocalFile(photo));
    QCOMPARE(QDir(path).entryList(QDir::Files), QStringList{"Pocket-planted.png"});
    // With the folder refused, compress starts no job at all: no key turns busy, and no file
    // appears in the folder.
    pocket.compress(pocket.items().first());
    QVERIFY(pocket.busyKeys().isEmpty());
    QCOMPARE(QDir(path).entryList(QDir::Files), QStringList{"Pocket-planted.png"});
    pocket.clear();
    QVERIFY(QFile::exists(photo));
    QVERIFY(QFile::exists(planted));
}

// Paths are relative to the temporary root. Only a file directly inside the folder counts as
// staged; prefixes, "..", subfolders and the folder itself do not.
void TestFilePocket::stagedTest_data()
{
    QTest::addColumn<QString>("relative"); // to the temporary root
    QTest::addColumn<bool>("staged");
    const QString folder = QStringLiteral("TavloPocket-%1").arg(::getuid());
    QTest::newRow("inside") << folder + "/Pocket-A.png" << true;
    // The sibling folder's name begins with the staging folder's name, so a plain string-prefix
    // test would wrongly take it.
    QTest::newRow("sibling folder with the same prefix") << folder + "X/Pocket-A.png" << false;
    QTest::newRow("dot-dot out of the folder") << folder + "/../victim.png" << false;
    QTest::newRow("in a subfolder") << folder + "/sub/Pocket-A.png" << false;
    QTest::newRow("the folder itself") << folder + "/." << false;
    QTest::newRow("the folder's parent") << folder + "/.." << false;
    QTest::newRow("the folder without slash") << folder << false;
}

void TestFilePocket::stagedTest()
{
    QFETCH(QString, relative);
    QFETCH(bool, staged);
    QTemporaryDir root;
    const StagingFolder folder(root.path(), ::getuid());
    QVERIFY(folder.usable());
    QVERIFY(QDir(root.path()).mkpath(folder.path() + "X"));
    QVERIFY(QDir(folder.path()).mkpath("sub"));
    const QString path = root.filePath(relative);
    // Paths ending in '.' name folders, the staging folder or its parent, so no file is written
    // for them.
    if (!relative.endsWith('.'))
        writeFile(path, "x");
    QCOMPARE(folder.isStaged(path), staged);
    // Only a staged file is ever deleted.
    QCOMPARE(folder.removeIfStaged(path), staged);
    if (!relative.endsWith('.') && !staged)
        QVERIFY(QFile::exists(path));
    // In every row, including "." and "..", the staging folder itself survives.
    QVERIFY(QFileInfo(folder.path()).isDir());
}

void TestFilePocket::clearAndRemoveDeleteOnlyStagedFiles()
{
    Pocket p;
    const QString doc = p.userFile("report.pdf");
    const QString photo = p.userImage("photo.png");
    const QUrl link("https://example.com");
    p.add({p.url(doc), p.url(photo), link, p.url(p.userImage("second.png"))});
    QCOMPARE(p->items().size(), 4);
    // The two pictures were copied in; the document and the link stay as they were given.
    QCOMPARE(p.staged().size(), 2);

    // Remove keeps the others in order and deletes the staged copy.
    const QUrl copy = p->items()[1];
    p->remove(copy);
    QCOMPARE(p->items().size(), 3);
    QCOMPARE(p->items()[0], p.url(doc));
    QCOMPARE(p->items()[1], link);
    QVERIFY(!QFile::exists(copy.toLocalFile()));
    QVERIFY(QFile::exists(photo));

    // clear() deletes every staged copy and leaves the user's document and photo on disk.
    p->clear();
    QVERIFY(p->items().isEmpty());
    QVERIFY(p.staged().isEmpty());
    QVERIFY(QFile::exists(doc));
    QVERIFY(QFile::exists(photo));
}

void TestFilePocket::copiesArriveInOrderOffTheGuiThread()
{
    Pocket p;
    const QUrl doc = p.url(p.userFile("notes.txt"));
    const QUrl link("https://example.com/a");
    const QList<QUrl> pictures{p.url(p.userImage("a.png")), p.url(p.userImage("b.png")),
                               p.url(p.userImage("c.png")), p.url(p.userImage("d.png"))};
    QSignalSpy changed(p.pocket.get(), &FilePocket::itemsChanged);
    {
        // Every intake thread is held, so a picture's copy cannot be made. What was added after a
        // pending picture waits behind it to keep the order.
        const PoolHold hold(p->intakePool());
        // No copy can be made while the pool is held: add() returns without
        // one, and what came after the picture waits behind it.
        p->add({pictures[0], link});
        // The link repeats one already on its way, so only the document is new. After this the
        // queue holds picture a, the link and the document.
        p->add({doc, link});
        QVERIFY(p->items().isEmpty());
        QVERIFY(p.staged().isEmpty());
        // Pictures on their way count against the five places.
        p->add({pictures[1], pictures[2], pictures[3]});
    }
    settle(*p.pocket);
    const QList<QUrl> items = p->items();
    QCOMPARE(items.size(), 5);
    QVERIFY(p->isStaged(items[0]));
    QCOMPARE(items[1], link);
    QCOMPARE(items[2], doc);
    QVERIFY(p->isStaged(items[3]) && p->isStaged(items[4]));
    QCOMPARE(p.staged().size(), 3); // the fourth picture was never copied
    QCOMPARE(changed.count(), 5);
    // The copies hold the pictures' bytes.
    for (int i : {0, 3}) {
        QFile copy(items[i].toLocalFile());
        // Item 3 is the copy of pictures[1], since the later pictures arrived in the order given.
        QFile original(pictures[i == 0 ? 0 : 1].toLocalFile());
        QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), original.readAll());
    }
}

void TestFilePocket::clearDropsCopiesOnTheirWay()
{
    Pocket p;
    p.add({QUrl("https://example.com/kept")});
    {
        const PoolHold hold(p->intakePool());
        p->add({p.url(p.userImage("a.png")), QUrl("https://example.com/after")});
        // clear() runs while picture a's copy is still waiting for a thread. The link that came
        // after it is dropped too, and the late copy must not survive.
        p->clear();
    }
    settle(*p.pocket);
    QVERIFY(p->items().isEmpty());
    QVERIFY(p.staged().isEmpty()); // the late copy went too
    // Only the copy goes; the user's own a.png is left.
    QVERIFY(QFile::exists(p.home.filePath("a.png")));
    // The pocket takes new items as usual afterwards.
    p.add({p.url(p.userImage("b.png"))});
    QCOMPARE(p->items().size(), 1);
}

void TestFilePocket::specialFilesAreNotCopied_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a device") << "device";
    // Says it holds nothing, then reads on (/proc/self/pagemap: 256 GiB).
    QTest::newRow("link to a kernel file") << "kernel";
    QTest::newRow("folder") << "folder";
}

void TestFilePocket::specialFilesAreNotCopied()
{
    QFETCH(QString, kind);
    Pocket p;
    const QString path = p.home.filePath("special.png");
    // A FIFO has no writer, so a plain open for reading would wait for one forever.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == "device")
        QVERIFY(QFile::link("/dev/zero", path));
    if (kind == "kernel")
        QVERIFY(QFile::link("/proc/self/status", path));
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    const QUrl link("https://example.com/after");
    // The link comes after the special file and must still arrive, in that order.
    p->add({p.url(path), link});
    // A bounded wait: a copy that waits for a writer or reads forever fails
    // here instead of hanging.
    QTRY_COMPARE(p->items().size(), 2);
    QCOMPARE(p->items(), (QList<QUrl>{p.url(path), link}));
    // Neither kind of file is copied: the item is the user's own path, and the staging folder
    // stays empty.
    QVERIFY(p.staged().isEmpty());
}

// StagingCopy::copy reads from an open descriptor into a target path, under a byte limit and a
// cancel flag, and reports the outcome as a Result.
void TestFilePocket::stagingCopies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<StagingCopy::Result>("result");
    QTest::newRow("a picture") << "plain" << StagingCopy::defaultLimit << false << StagingCopy::Result::Copied;
    QTest::newRow("sparse, kept sparse") << "sparse" << StagingCopy::defaultLimit << false
                                         << StagingCopy::Result::Copied;
    QTest::newRow("over the limit") << "plain" << qint64(100) << false << StagingCopy::Result::TooLarge;
    QTest::newRow("cancelled") << "plain" << StagingCopy::defaultLimit << true << StagingCopy::Result::Cancelled;
    QTest::newRow("a kernel file") << "kernel" << StagingCopy::defaultLimit << false
                                   << StagingCopy::Result::NotCopyable;
}

void TestFilePocket::stagingCopies()
{
    QFETCH(QString, kind);
    QFETCH(qint64, limit);
    QFETCH(bool, cancelled);
    QFETCH(StagingCopy::Result, result);
    QTemporaryDir dir;
    QString source = dir.filePath("source.png");
    // 300,000 bytes of 'p' followed by "end", 300,003 in all, which is well over the limit of 100
    // in that row.
    QByteArray bytes = QByteArray(300'000, 'p') + "end";
    if (kind == "plain")
        writeFile(source, bytes);
    if (kind == "sparse") {
        // 256 MB of which the last bytes alone are written.
        bytes = QByteArray(256 << 20, '\0') + "end";
        QFile file(source);
        // resize extends the file with a hole, and the seek moves past it, so only the three bytes
        // written at the end take up real storage.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(256 << 20) && file.seek(256 << 20));
        QCOMPARE(file.write("end"), 3);
    }
    if (kind == "kernel")
        source = "/proc/self/status";
    // O_CLOEXEC keeps the descriptor from being inherited by any child process started while it is
    // open.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // The flag is set before the copy begins, so a cancelled row never writes a finished target.
    const std::atomic<bool> cancel = cancelled;
    const QString target = dir.filePath("target.png");
    QCOMPARE(StagingCopy::copy(fd, target, limit, cancel), result);
    ::close(fd);
    // All or nothing, and nothing under any other name either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).contains("target.png"), result == StagingCopy::Result::Copied);
    // A copy leaves source and target, which makes 2 files. A refusal leaves the source alone,
    // which makes 1. The kernel row's source lives in /proc, so the folder is empty. Counting
    // hidden files proves no temporary was left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
             kind == "kernel" ? 0 : result == StagingCopy::Result::Copied ? 2 : 1);
    if (result != StagingCopy::Result::Copied)
        return;
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.size(), bytes.size());
    QVERIFY(copy.readAll() == bytes);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    if (kind == "sparse")
        QVERIFY2(info.st_blocks * 512 < (1 << 20), qPrintable(QString::number(info.st_blocks)));
}

void TestFilePocket::copiesNeverWaitBehindDecodes()
{
    Pocket p;
    p.add({p.url(p.userImage("a.png")), p.url(p.userImage("b.png"))});
    QCOMPARE(p->items().size(), 2);
    // Decodes that never answer, as many as the shared pool has threads.
    const QString silent = writeFile(p.home.filePath("silent-decoder"), "#!/bin/sh\nexec sleep 600\n");
    QVERIFY(QFile::setPermissions(silent, QFile::ReadOwner | QFile::ExeOwner));
    p->setDecoder(silent);
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    // Two threads, both then taken by the compress and the text recognition below. A copy that
    // went through the global pool could not run.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    // The guard runs even when a QTRY check fails and returns early. The pocket goes first, and
    // only then is the pool's thread count put back.
    auto restore = qScopeGuard([&] {
        p.pocket.reset(); // ends the silent decoders
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    });
    p->compress(p->items()[0]);
    p->recognizeText(p->items()[1]);
    // A new picture still arrives, copied.
    p->add({p.url(p.userImage("c.png"))});
    QTRY_COMPARE(p->items().size(), 3);
    QVERIFY(p->isStaged(p->items()[2]));
}

void TestFilePocket::copiesEndWithThePocket()
{
    // A pocket that goes (Tavlo quits) while pictures are copied in leaves
    // nothing in its folder, whether a copy had begun, finished or not.
    Pocket p;
    // The path is read while the pocket exists, so that the folder can still be listed after the
    // pocket is gone.
    const QString folder = p->stagingDirectory();
    QList<QUrl> pictures;
    for (const char *name : {"a.png", "b.png", "c.png"})
        pictures.append(p.url(p.userFile(name, QByteArray(8 << 20, 'x'))));
    p->add(pictures);
    p.pocket.reset();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestFilePocket::namesThatAreNotText_data()
{
    // Raw bytes in the file system's own encoding, which are not valid UTF-8.
    QTest::addColumn<QByteArray>("name"); // in the file system's bytes
    QTest::addColumn<bool>("written");    // false: only the address names it
    QTest::addColumn<bool>("taken");      // as a staged copy
    QTest::newRow("Latin-1 picture") << QByteArray("caf\xe9.png") << true << true;
    QTest::newRow("Latin-1 folder of a picture") << QByteArray("d\xe9j\xe0/photo.png") << true << true;
    QTest::newRow("Latin-1 document") << QByteArray("caf\xe9.txt") << true << false;
    // The explicit length 14 (nine bytes, the NUL, then four) keeps the NUL and what follows it;
    // the literal read as a C string would end at the NUL.
    QTest::newRow("NUL before the picture's suffix") << QByteArray("photo.txt\0.png", 14) << false << false;
    QTest::newRow("NUL before the document's suffix") << QByteArray("photo.png\0.txt", 14) << false << false;
}

void TestFilePocket::namesThatAreNotText()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, written);
    QFETCH(bool, taken);
    Pocket p;
    // Built from bytes rather than QString, so the Latin-1 bytes reach the file system unchanged.
    const QByteArray path = QFile::encodeName(p.home.path()) + '/' + name;
    // QTemporaryDir can't name these to remove them.
    const auto removeNative = qScopeGuard([&] {
        ::unlink(path.constData());
        if (name.contains('/'))
            ::rmdir(path.left(path.lastIndexOf('/')).constData());
    });
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        textPicture({"x"}, 120).save(&buffer, "png");
    }
    // What a NUL would cut the name down to: it must not be read instead.
    p.userFile("photo.txt", png);
    p.userFile("photo.png");
    if (written) {
        if (name.contains('/'))
            QCOMPARE(::mkdir(path.left(path.lastIndexOf('/')).constData(), 0700), 0);
        // Opened with the raw byte path and O_EXCL, so the file is created under exactly these
        // bytes and the call fails if something is already there.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, png.constData(), size_t(png.size())), ssize_t(png.size()));
        ::close(fd);
    }
    // The address carries the name as %XX bytes, built by nativeUrl.
    p.add({nativeUrl(path)});
    if (!taken) {
        QVERIFY(p->items().isEmpty());
        QVERIFY(p.staged().isEmpty());
        // A refused name leaves no item and no copy, and the status names UTF-8 as the reason.
        QVERIFY2(p->statusText().contains("UTF-8"), qPrintable(p->statusText()));
        return;
    }
    QCOMPARE(p->items().size(), 1);
    const QUrl item = p->items().first();
    QVERIFY(p->isStaged(item));
    QFile copy(item.toLocalFile());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), png);
    QVERIFY(p->statusText().isEmpty());
    // The item is one the conversions can read.
    p->compress(item);
    QTRY_VERIFY(p.idle());
    QVERIFY(p->items().first().toLocalFile().endsWith(".jpeg"));
    // access checks the raw byte path, which QFile could not name.
    QCOMPARE(::access(path.constData(), F_OK), 0); // the user's own file stays
}

void TestFilePocket::folderWarningStays_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("link added") << "link";
    QTest::newRow("document added") << "document";
    QTest::newRow("picture added") << "picture";
    QTest::newRow("web address pasted") << "paste";
    QTest::newRow("compress") << "compress";
    QTest::newRow("compress all") << "compress all";
}

// While the folder is refused, no action may replace or clear its warning, and nothing may be
// written through the link into its target.
void TestFilePocket::folderWarningStays()
{
    QFETCH(QString, action);
    SimMachine machine;
    QTemporaryDir root;
    machine.fileDesk.temporaryRoot = root.path();
    // Someone else's link in place of the folder.
    QVERIFY(::mkdir(QFile::encodeName(root.filePath("elsewhere")), 0700) == 0);
    const QString path = root.filePath(QStringLiteral("TavloPocket-%1").arg(::getuid()));
    // A symlink now stands where the folder belongs, pointing to a private folder, which
    // StagingFolder refuses.
    QVERIFY(QFile::link(root.filePath("elsewhere"), path));
    FilePocket pocket(machine.clip, machine.fileDesk, machine.work, machine.manualClock, ::getuid());
    const QString warning = pocket.statusText();
    QVERIFY(warning.contains(path));

    QTemporaryDir home;
    const QUrl photo = QUrl::fromLocalFile(save(textPicture({"a"}, 100), home.filePath("a.png")));
    const QUrl second = QUrl::fromLocalFile(save(textPicture({"b"}, 100), home.filePath("b.png")));
    if (action.startsWith("compress")) {
        // The compress rows need pictures first. With the folder refused they stay the user's own
        // files.
        pocket.add({photo, second});
        settle(pocket);
        QCOMPARE(pocket.items().size(), 2);
    }
    if (action == "link")
        pocket.add({QUrl("https://example.com")});
    if (action == "document")
        pocket.add({QUrl::fromLocalFile(writeFile(home.filePath("notes.txt"), "x"))});
    if (action == "picture")
        pocket.add({photo});
    if (action == "paste") {
        auto *data = new QMimeData;
        data->setText("https://example.com/copied");
        machine.clip.setMimeData(data);
        pocket.pasteFromClipboard();
    }
    if (action == "compress")
        pocket.compress(pocket.items().first());
    if (action == "compress all")
        pocket.compressAll();
    settle(pocket);
    QVERIFY(!pocket.items().isEmpty());
    QCOMPARE(pocket.statusText(), warning);
    QVERIFY(QDir(root.filePath("elsewhere")).isEmpty());

    // Once the folder is usable again, the next action clears the warning.
    QVERIFY(QFile::remove(path));
    pocket.add({QUrl("https://example.com/later")});
    QVERIFY(pocket.statusText().isEmpty());
}

void TestFilePocket::pasteOrder_data()
{
    // Order of choice, as the rows show: addresses, then a file manager's copied files, then
    // picture bytes, then a web address in text. A sentence or a path given as text adds nothing.
    QTest::addColumn<QStringList>("formats");  // what goes on the clipboard
    QTest::addColumn<QString>("expected");     // "link", "file", "png", "nothing"
    QTest::newRow("addresses before pictures") << QStringList{"uri", "png"} << "link";
    QTest::newRow("copied files of a file manager") << QStringList{"gnome"} << "file";
    QTest::newRow("png") << QStringList{"png"} << "png";
    QTest::newRow("png before text") << QStringList{"png", "text-link"} << "png";
    // A BMP is a picture Qt can read, and it is staged as a PNG.
    QTest::newRow("bmp: any picture Qt reads") << QStringList{"bmp"} << "png";
    // Bytes that do not decode are staged as they came, still under the PNG suffix.
    QTest::newRow("damaged picture: bytes staged as they came") << QStringList{"damaged"} << "png";
    QTest::newRow("web address as text") << QStringList{"text-link"} << "link";
    QTest::newRow("plain sentence") << QStringList{"sentence"} << "nothing";
    QTest::newRow("absolute path as text") << QStringList{"path"} << "nothing";
    QTest::newRow("empty clipboard") << QStringList{} << "nothing";
}

void TestFilePocket::pasteOrder()
{
    QFETCH(QStringList, formats);
    QFETCH(QString, expected);
    Pocket p;
    const QString doc = p.userFile("a.txt");
    auto *data = new QMimeData;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        textPicture({"p"}, 100).save(&buffer, "png");
    }
    for (const QString &f : formats) {
        if (f == "uri")
            data->setUrls({QUrl("https://example.com/copied")});
        if (f == "gnome")
            data->setData("x-special/gnome-copied-files", "copy\n" + p.url(doc).toEncoded());
        if (f == "png")
            data->setData("image/png", png);
        if (f == "damaged")
            data->setData("image/png", "not a picture at all");
        if (f == "bmp") {
            QByteArray bmp;
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            textPicture({"b"}, 100).save(&buffer, "bmp");
            data->setData("image/bmp", bmp);
        }
        if (f == "text-link")
            data->setText("https://example.com/copied");
        if (f == "sentence")
            data->setText("Meet me at the station");
        if (f == "path")
            data->setText(doc);
    }
    // Staging a pasted picture and then adding it are chained jobs. settle waits through both, and
    // the QTRY below allows for anything left in flight.
    p.paste(data);
    settle(*p.pocket);
    if (expected == "nothing") {
        QCOMPARE(p->items().size(), 0);
        return;
    }
    QTRY_COMPARE(p->items().size(), 1);
    const QUrl item = p->items().first();
    if (expected == "link")
        QCOMPARE(item, QUrl("https://example.com/copied"));
    if (expected == "file")
        QCOMPARE(item, p.url(doc));
    if (expected == "png") {
        QVERIFY(p->isStaged(item));
        QVERIFY(item.toLocalFile().endsWith(".png"));
        QVERIFY(QFileInfo(item.toLocalFile()).size() > 0);
    }
}

void TestFilePocket::dropProviders()
{
    Pocket p;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        textPicture({"d"}, 100).save(&buffer, "png");
    }
    // Picture data alone becomes a staged PNG.
    p->accept({{ItemProvider::Kind::Image, {}, png}});
    QTRY_COMPARE(p->items().size(), 1);
    QVERIFY(p->isStaged(p->items().first()));

    // Providers of nothing usable change nothing.
    QSignalSpy changed(p.pocket.get(), &FilePocket::itemsChanged);
    // A provider of kind None, an address with no value, and a string that is not an address are
    // all passed over.
    p->accept({{ItemProvider::Kind::None, {}, {}}, {ItemProvider::Kind::Url, QVariant(), {}},
               {ItemProvider::Kind::Url, QString("not a url ::"), {}}});
    settle(*p.pocket);
    QCOMPARE(p->items().size(), 1);

    // Addresses as URL, bytes and text; capacity applies afterwards.
    p->accept({{ItemProvider::Kind::Url, QUrl("https://a.example"), {}},
               {ItemProvider::Kind::Url, QByteArray("https://b.example"), {}},
               {ItemProvider::Kind::Url, QString("https://c.example"), {}},
               {ItemProvider::Kind::Url, QString("https://d.example"), {}},
               {ItemProvider::Kind::Url, QString("https://e.example"), {}}});
    QTRY_COMPARE(p->items().size(), 5);
    QCOMPARE(p->items()[4], QUrl("https://d.example"));

    // A drop's data through the view's entry point: a file manager's list.
    Pocket q;
    const QString doc = q.userFile("b.txt");
    // acceptMimeData takes a map from mime type to bytes. A uri-list's lines end in CR LF.
    q->acceptMimeData({{"text/uri-list", q.url(doc).toEncoded() + "\r\n"}});
    QTRY_COMPARE(q->items().size(), 1);
    QCOMPARE(q->items().first(), q.url(doc));
}

void TestFilePocket::pictureTypesTakenAsBytes()
{
    const QByteArray jpeg = jpegWithOrientation(textPicture({"j"}, 60), 1);
    // A type Qt has no reader for by that name still reaches the decoder as
    // bytes; asking Qt for the image would decode it on this thread.
    QMimeData other;
    // Qt has no reader registered for image/jpg. The provider still passes the bytes unchanged as
    // an Image, without decoding them on this thread.
    other.setData("image/jpg", jpeg);
    QList<ItemProvider> providers = ItemProvider::fromMimeData(other);
    QCOMPARE(providers.size(), 1);
    QCOMPARE(providers.first().kind, ItemProvider::Kind::Image);
    QCOMPARE(providers.first().bytes, jpeg);

    // An image of this process, decoded already, goes as PNG.
    QMimeData own;
    own.setImageData(textPicture({"o"}, 60));
    providers = ItemProvider::fromMimeData(own);
    QCOMPARE(providers.size(), 1);
    // setImageData stores a decoded QImage. The provider encodes it, and the bytes begin with the
    // PNG signature.
    QVERIFY(providers.first().bytes.startsWith("\x89PNG"));
}

void TestFilePocket::pastedPngIsStagedAsItCame()
{
    // 16 bits a channel in a colour space of its own: decoded, it would
    // come back as 8-bit sRGB. A PNG that decodes is kept byte for byte.
    QImage deep = textPicture({"deep"}, 120).convertToFormat(QImage::Format_RGBA64);
    deep.setColorSpace(QColorSpace(QColorSpace::Primaries::AdobeRgb, 2.2f));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(deep.save(&buffer, "png"));
    }
    Pocket p;
    auto *data = new QMimeData;
    data->setData("image/png", png);
    p.paste(data);
    QTRY_COMPARE(p->items().size(), 1);
    QFile staged(p->items().first().toLocalFile());
    QVERIFY(p->isStaged(p->items().first()) && staged.open(QIODevice::ReadOnly));
    QVERIFY(staged.readAll() == png);
}

void TestFilePocket::picturesWithoutAPlaceLeaveNoFile()
{
    // A paste onto a full pocket.
    Pocket p;
    p.add(links(5));
    auto *data = new QMimeData;
    data->setData("image/jpeg", encoded(textPicture({"late"}, 100), "jpeg"));
    p.paste(data);
    settle(*p.pocket);
    // The pocket is full, so the pasted picture gets no place. Nothing is written to the staging
    // folder, not even for a moment.
    QCOMPARE(p->items(), links(5));
    QCOMPARE(p.staged(), QStringList());

    // Two pictures dropped onto one place left.
    p->remove(links(5).last());
    p->accept({{ItemProvider::Kind::Image, {}, encoded(textPicture({"one"}, 100), "png")},
               {ItemProvider::Kind::Image, {}, encoded(textPicture({"two"}, 100), "png")}});
    settle(*p.pocket);
    QCOMPARE(p->items().size(), 5);
    QCOMPARE(p.staged().size(), 1);
    QVERIFY(p->isStaged(p->items().last()));
}

void TestFilePocket::conversionResults_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("keepsAlpha");
    QTest::newRow("Compress") << "compress" << "jpeg" << false;
    QTest::newRow("JPG") << "jpg" << "jpeg" << false;
    QTest::newRow("PNG") << "png" << "png" << true;
}

void TestFilePocket::conversionResults()
{
    QFETCH(QString, action);
    QFETCH(QString, suffix);
    QFETCH(bool, keepsAlpha);
    Pocket p;
    // The checks below read this picture as 40 x 20, with opaque red at x = 5 and full
    // transparency at x = 30.
    p.add({p.url(p.userImage("clip.png", halfTransparent()))});
    const QUrl before = p->items().first();
    if (action == "compress")
        p->compress(before);
    else if (action == "jpg")
        p->convertToJPEG(before);
    else
        p->convertToPNG(before);
    // The conversion runs off this thread, so the key is still busy right after the call.
    QVERIFY(!p.idle());
    QTRY_VERIFY(p.idle());

    const QUrl after = p->items().first();
    QVERIFY(after != before);
    QVERIFY(p->isStaged(after));
    QCOMPARE(QFileInfo(after.toLocalFile()).suffix(), suffix);
    // The earlier staged copy is deleted once the new file takes its place, leaving one staged
    // file.
    QVERIFY(!QFile::exists(before.toLocalFile())); // the old staged copy went
    QCOMPARE(p.staged().size(), 1);
    // Each note is keyed by FilePocket::key of the new address.
    QVERIFY(p->compressionNotes().contains(FilePocket::key(after)));

    const QImage out(after.toLocalFile());
    QCOMPARE(out.size(), QSize(40, 20));
    const QColor transparentSide = out.pixelColor(30, 10);
    if (keepsAlpha) {
        QCOMPARE(transparentSide.alpha(), 0);
    } else {
        // White, never black.
        QVERIFY2(transparentSide.red() > 240 && transparentSide.green() > 240 && transparentSide.blue() > 240,
                 qPrintable(transparentSide.name()));
    }
    const QColor opaqueSide = out.pixelColor(5, 10);
    QVERIFY(opaqueSide.red() > 200 && opaqueSide.green() < 60);
}

void TestFilePocket::orientationIsApplied()
{
    Pocket p;
    // Stored 40 x 20, red on the left; the tag turns it 90 degrees clockwise:
    // upright it is 20 x 40 with red on top.
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 20, 20, Qt::red);
    const QString path = writeFile(p.home.filePath("phone.jpg"), jpegWithOrientation(stored, 6));
    p.add({p.url(path)});
    p->compress(p->items().first());
    QTRY_VERIFY(p.idle());
    const QImage out(p->items().first().toLocalFile());
    QCOMPARE(out.size(), QSize(20, 40));
    QVERIFY(out.pixelColor(10, 5).red() > 200);
    QVERIFY(out.pixelColor(10, 35).blue() > 200);
}

void TestFilePocket::otherPictureFormats_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("WebP") << "webp";
    QTest::newRow("TIFF") << "tiff";
    QTest::newRow("BMP") << "bmp";
}

void TestFilePocket::otherPictureFormats()
{
    QFETCH(QString, suffix);
    // Qt's extra image format plugins make WebP and TIFF pictures too.
    QVERIFY2(QImageWriter::supportedImageFormats().contains(suffix.toLatin1()),
             "the Qt image format plugin is missing (qt6-image-formats-plugins)");
    Pocket p;
    p.add({p.url(p.userImage("picture." + suffix, textPicture({"w"}, 120)))});
    QVERIFY(p->isImage(p->items().first()));
    QVERIFY(p->isStaged(p->items().first()));
    p->compress(p->items().first());
    QTRY_VERIFY(p.idle());
    QVERIFY(p->items().first().toLocalFile().endsWith(".jpeg"));
    // The compressed picture keeps the size of the one saved.
    QCOMPARE(QImage(p->items().first().toLocalFile()).size(), QSize(120, 130));
}

void TestFilePocket::badPicturesLeaveTheItem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString unreadable = "can't be read";
    QTest::newRow("damaged") << QByteArray("\x89PNG\r\n\x1a\n garbage garbage", 24) << unreadable;
    QTest::newRow("zero bytes") << QByteArray() << unreadable;
    // 20000 x 20000 is 400 megapixels, well past the 64-megapixel bound named in
    // compressAllNamesEveryFailure.
    QTest::newRow("20000 x 20000") << hugePngHeader(20000, 20000) << "too large";
    // 276 bytes that make libpng take 1.8 GB and seconds.
    QTest::newRow("text chunk past the end") << damagedPng() << unreadable;
}

void TestFilePocket::badPicturesLeaveTheItem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Pocket p;
    p.add({p.url(p.userFile("bad.png", bytes))});
    const QList<QUrl> before = p->items();
    QCOMPARE(before.size(), 1);
    p->compress(before.first());
    QTRY_VERIFY(p.idle());
    // A failed conversion leaves the item, writes no note and adds no file, and the status text
    // gives the reason.
    QCOMPARE(p->items(), before);
    QVERIFY(p->compressionNotes().isEmpty());
    QCOMPARE(p.staged().size(), 1); // no half-written file beside the copy
    QVERIFY2(p->statusText().contains(message), qPrintable(p->statusText()));

    // Copy Text says the same and leaves the clipboard alone.
    QSignalSpy status(p.pocket.get(), &FilePocket::statusTextChanged);
    p->recognizeText(before.first());
    QTRY_VERIFY(p.idle());
    QVERIFY(!status.isEmpty());
    QVERIFY2(p->statusText().contains(message), qPrintable(p->statusText()));
    // Recognition fails the same way, and writes zero times to the clipboard.
    QCOMPARE(p.machine.clip.writes, 0);

    // A file that vanished in the meantime takes the same path.
    QFile::remove(before.first().toLocalFile());
    p->convertToPNG(before.first());
    QTRY_VERIFY(p.idle());
    QCOMPARE(p->items(), before);
}

void TestFilePocket::incompletePictureIsLeftAsItIs()
{
    // A JPEG cut short decodes "fine", grey where the file ended: converted,
    // it would replace the item with a picture its owner never made.
    Pocket p;
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(textPicture({"cut short"}, 400).save(&buffer, "jpeg"));
    }
    // Half of the JPEG is kept. The status must call the file incomplete, and the staged bytes
    // must stay exactly as they were.
    jpeg.truncate(jpeg.size() / 2);
    p.add({p.url(p.userFile("cut.jpg", jpeg))});
    const QList<QUrl> before = p->items();
    p->compress(before.first());
    QTRY_VERIFY(p.idle());
    QCOMPARE(p->items(), before);
    QVERIFY2(p->statusText().contains("incomplete"), qPrintable(p->statusText()));
    QFile staged(before.first().toLocalFile());
    QVERIFY(staged.open(QIODevice::ReadOnly));
    QCOMPARE(staged.readAll(), jpeg);
}

void TestFilePocket::missingDecoderIsNamed()
{
    Pocket p;
    p.add({p.url(p.userImage("a.png"))});
    // The path names no file, so every decode through the helper fails, with the helper named in
    // the status.
    p->setDecoder(p.home.filePath("tavlo-decode-gone"));
    p->compress(p->items().first());
    QTRY_VERIFY(p.idle());
    QVERIFY2(p->statusText().contains("decoder (tavlo-decode) is missing"), qPrintable(p->statusText()));
}

void TestFilePocket::compressAllNamesEveryFailure()
{
    Pocket p;
    p.add({p.url(p.userImage("good.png")), p.url(p.userFile("damaged.png", damagedPng())),
           p.url(p.userFile("huge.png", hugePngHeader(20000, 20000)))});
    QCOMPARE(p->items().size(), 3);
    // The damaged ones, as staged copies, are named by their copies' names.
    const QString damaged = p->displayName(p->items()[1]);
    const QString huge = p->displayName(p->items()[2]);
    p->compressAll();
    QTRY_VERIFY(p.idle());
    const QString status = p->statusText();
    // Two of three fail, and each failure is listed with its own reason after the count.
    QVERIFY2(status.startsWith("2 of 3 pictures were not compressed"), qPrintable(status));
    QVERIFY2(status.contains(damaged + "\u201d can't be read"), qPrintable(status));
    QVERIFY2(status.contains(huge + "\u201d is over 64 megapixels"), qPrintable(status));
    QVERIFY(p->items()[0].toLocalFile().endsWith(".jpeg"));
}

void TestFilePocket::damagedPictureFromTheClipboard()
{
    Pocket p;
    // The first call only resets the peak, so the second call measures this paste and compress.
    peakResidentMiB();
    auto *data = new QMimeData;
    data->setData("image/png", damagedPng());
    p.paste(data);
    QTRY_COMPARE(p->items().size(), 1);
    // Staged as it came, since it is no picture that can be read...
    const QUrl item = p->items().first();
    QVERIFY(p->isStaged(item));
    QFile staged(item.toLocalFile());
    QVERIFY(staged.open(QIODevice::ReadOnly));
    QCOMPARE(staged.readAll(), damagedPng());
    // ...and Compress says so, leaving it as it is.
    p->compress(item);
    QTRY_VERIFY(p.idle());
    QCOMPARE(p->items(), QList<QUrl>{item});
    QVERIFY(p->statusText().contains("can't be read"));
    // Decoded in this process it would have taken 1.8 GB.
    const qint64 peak = peakResidentMiB();
    // A peak of -1 means the figure could not be read, so the lower bound also rejects that case.
    // Under 400 MiB shows the picture was never decoded in this process.
    QVERIFY2(peak > 0 && peak < 400, qPrintable(QString::number(peak)));
}

void TestFilePocket::busyKeyStopsASecondJob()
{
    Pocket p;
    p.add({p.url(p.userImage("a.png"))});
    const QUrl item = p->items().first();
    QSignalSpy busy(p.pocket.get(), &FilePocket::busyKeysChanged);
    p->compress(item);
    // While the key is busy, the second compress and the recognition are both ignored.
    p->compress(item);
    p->recognizeText(item);
    QCOMPARE(p->busyKeys(), QStringList{FilePocket::key(item)});
    QTRY_VERIFY(p.idle());
    // One signal when the key turns busy and one when it is freed. The ignored calls add none.
    QCOMPARE(busy.count(), 2); // in once, out once
    QCOMPARE(p.staged().size(), 1);
    QCOMPARE(p->compressionNotes().size(), 1);
    QCOMPARE(p.machine.clip.writes, 0);
}

void TestFilePocket::compressAllConvertsImagesOnly()
{
    Pocket p;
    const QUrl doc = p.url(p.userFile("notes.txt"));
    p.add({p.url(p.userImage("a.png")), doc, p.url(p.userImage("b.png")), p.url(p.userImage("c.png"))});
    QCOMPARE(p->imageCount(), 3);
    p->compressAll();
    // compressAll starts one job per picture at once, three busy keys, and passes over the
    // document.
    QCOMPARE(p->busyKeys().size(), 3);
    QTRY_VERIFY(p.idle());
    QCOMPARE(p->items()[1], doc);
    for (int i : {0, 2, 3})
        QVERIFY(p->items()[i].toLocalFile().endsWith(".jpeg"));
    QCOMPARE(p->compressionNotes().size(), 3);
}

void TestFilePocket::removedDuringConversion()
{
    Pocket p;
    // Rendered at 2000, the picture takes long enough to compress that the remove comes before the
    // result.
    p.add({p.url(p.userImage("a.png", textPicture({"a long line of text"}, 2000)))});
    const QUrl item = p->items().first();
    p->compress(item);
    p->remove(item);
    QTRY_VERIFY(p.idle());
    QVERIFY(p->items().isEmpty());
    QVERIFY(p->compressionNotes().isEmpty());
    settle(*p.pocket);
    QCOMPARE(p.staged(), QStringList());

    // Removed or cleared once the new file is written, before the item
    // takes it: the new file goes too.
    for (const bool clear : {false, true}) {
        p.add({p.url(p.userImage("b.png"))});
        p->compress(p->items().first());
        // Only the global pool is waited for, with no events processed. The new file is therefore
        // written but not yet handed to the item, so old and new lie side by side.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(p.staged().size(), 2);
        if (clear)
            p->clear();
        else
            p->remove(p->items().first());
        // Once the result is delivered, it finds its item gone, and the new file is deleted.
        settle(*p.pocket);
        QVERIFY(p->items().isEmpty());
        QCOMPARE(p.staged(), QStringList());
    }
}

void TestFilePocket::stateFollowsTheItemThroughConversions()
{
    Pocket p;
    p.add({p.url(p.userImage("a.png")), QUrl("https://example.com/b")});
    // Each entry carries an id that the conversions below must not change.
    const quint64 picture = p->entries()[0].id;
    const quint64 link = p->entries()[1].id;
    QVERIFY(picture != link);
    p->share(p->items()[0]);
    p->compress(p->items()[0]);
    QTRY_VERIFY(p.idle());
    p->convertToPNG(p->items()[0]);
    QTRY_VERIFY(p.idle());
    // Two new files, one item: it keeps its id, what the user set on it
    // stays with it, and it has the note of its last conversion alone.
    QVERIFY(p->items()[0].toLocalFile().endsWith(".png"));
    QCOMPARE(p->entries()[0].id, picture);
    QCOMPARE(p->entries()[1].id, link);
    // The share menu that was opened on the picture follows it to its new address.
    QCOMPARE(p->sharingKey(), FilePocket::key(p->items()[0]));
    QCOMPARE(p->compressionNotes().keys(), QStringList{FilePocket::key(p->items()[0])});
    QCOMPARE(p.staged().size(), 1);
    p->remove(p->items()[0]);
    QVERIFY(p->compressionNotes().isEmpty());
    QVERIFY(p->sharingKey().isEmpty());
    // An id is never given twice, not even once its item went.
    p.add({p.url(p.userImage("c.png"))});
    // entries[1] is the new picture c, since the first picture was removed. Its id differs from
    // both earlier ids.
    QVERIFY(p->entries()[1].id != picture && p->entries()[1].id != link);
}

void TestFilePocket::ownPicturesSkipTheHelper_data()
{
    // How the item came, and whether its file is one Tavlo encoded itself,
    // which is decoded without the helper.
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("own");
    QTest::newRow("pasted JPEG, staged as Tavlo's PNG") << "pasted jpeg" << true;
    QTest::newRow("pasted BMP, staged as Tavlo's PNG") << "pasted bmp" << true;
    QTest::newRow("a conversion's result") << "converted" << true;
    QTest::newRow("pasted PNG, staged as it came") << "pasted png" << false;
    QTest::newRow("a user's PNG, copied in") << "dropped png" << false;
    QTest::newRow("a user's PNG in place") << "in place" << false;
    QTest::newRow("Tavlo's PNG, written over since") << "rewritten" << false;
    QTest::newRow("Tavlo's PNG, replaced by another file") << "replaced" << false;
}

void TestFilePocket::ownPicturesSkipTheHelper()
{
    QFETCH(QString, source);
    QFETCH(bool, own);
    Pocket p;
    const QImage picture = textPicture({"own"}, 300);
    // Encodes the picture in the given format and puts it on the clipboard as image/<format>. It
    // then settles, so the staged item is in place before the checks.
    const auto paste = [&](const char *format) {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/") + format, encoded(picture, format));
        p.paste(data);
        settle(*p.pocket);
    };
    if (source == "pasted jpeg" || source == "rewritten" || source == "replaced") {
        paste("jpeg");
    } else if (source == "pasted bmp") {
        paste("bmp");
    } else if (source == "pasted png") {
        paste("png");
    } else if (source == "converted") {
        p.add({p.url(p.userImage("a.png", picture))});
        p->compress(p->items().first());
        QTRY_VERIFY(p.idle());
    } else if (source == "dropped png") {
        p.add({p.url(p.userImage("a.png", picture))});
    } else if (source == "in place") {
        // With the folder read-only, the copy fails and the item stays the user's file in place.
        // Write access is restored straight after.
        QFile::setPermissions(p->stagingDirectory(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        p.add({p.url(p.userImage("a.png", picture))});
        QFile::setPermissions(p->stagingDirectory(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QCOMPARE(p->items().size(), 1);
    const QUrl item = p->items().first();
    QVERIFY(p->isImage(item));
    const QString path = item.toLocalFile();
    // Past the file system's clock step: a later write shows in the file's time.
    QTest::qWait(20);
    if (source == "rewritten") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // The bytes are identical; only the file's time is newer, and that alone is enough for the
        // file to stop counting as one the pocket wrote.
        QCOMPARE(writeFile(path, bytes), path);
    }
    if (source == "replaced") {
        QVERIFY(QFile::remove(path));
        // Saved by Qt rather than by the pocket, under the very same path.
        QCOMPARE(save(picture, path, "png"), path);
    }

    // Without the helper, only a picture Tavlo wrote itself can be read.
    p->setDecoder(p.home.filePath("tavlo-decode-gone"));
    p->convertToJPEG(item);
    QTRY_VERIFY(p.idle());
    if (own) {
        QVERIFY2(p->statusText().isEmpty(), qPrintable(p->statusText()));
        QVERIFY(p->items().first().toLocalFile().endsWith(".jpeg"));
        QCOMPARE(QImage(p->items().first().toLocalFile()).size(), picture.size());
    } else {
        QVERIFY2(p->statusText().contains("decoder (tavlo-decode) is missing"), qPrintable(p->statusText()));
        QCOMPARE(p->items().first(), item);
    }
}

void TestFilePocket::userFileReplacedButKept()
{
    Pocket p;
    const QString photo = p.userImage("mine.png");
    // The copy failed earlier: the item is the user's own file.
    QFile::setPermissions(p->stagingDirectory(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    p.add({p.url(photo)});
    QFile::setPermissions(p->stagingDirectory(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(p->items().first(), p.url(photo));
    p->compress(p->items().first());
    QTRY_VERIFY(p.idle());
    // The result is written into the staging folder, and the item becomes staged while the user's
    // file stays.
    QVERIFY(p->isStaged(p->items().first()));
    QVERIFY(QFile::exists(photo));
}

void TestFilePocket::savingsNote_data()
{
    QTest::addColumn<qint64>("oldSize");
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<QString>("note");
    // Sizes are in units of 1000: 532000 is 532 KB. With no old size, the note shows only the
    // format and the new size.
    QTest::newRow("no old size") << qint64(0) << qint64(532000) << QString("JPEG \u00b7 532 KB");
    // (610000 - 2400000) / 2400000 is -74.58%, which rounds to -75%.
    QTest::newRow("shrank") << qint64(2400000) << qint64(610000) << QString("2.4 MB \u2192 610 KB (-75%)");
    // 1500 bytes shows as 2 KB. A rise carries no plus sign.
    QTest::newRow("grew: no sign") << qint64(1000) << qint64(1500) << QString("1 KB \u2192 2 KB (50%)");
    // -0.5% rounds away from zero to -1%, and +0.5% to 1%.
    QTest::newRow("half away from zero, down") << qint64(200) << qint64(199) << QString("200 bytes \u2192 199 bytes (-1%)");
    QTest::newRow("half away from zero, up") << qint64(200) << qint64(201) << QString("200 bytes \u2192 201 bytes (1%)");
    QTest::newRow("unchanged") << qint64(5000) << qint64(5000) << QString("5 KB \u2192 5 KB (0%)");
}

void TestFilePocket::savingsNote()
{
    QFETCH(qint64, oldSize);
    QFETCH(qint64, newSize);
    QFETCH(QString, note);
    QCOMPARE(FilePocket::savingsNote(oldSize, newSize, "jpeg"), note);
}

void TestFilePocket::recognisedTextGoesToTheClipboard()
{
    Pocket p;
    p.add({p.url(p.userImage("shot.png", textPicture({"Invoice number 4711", "Due on Friday"})))});
    const QUrl item = p->items().first();
    p->recognizeText(item);
    QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 30000);
    QVERIFY(p.machine.clip.data);
    // The recognised lines go to the clipboard joined by a line feed, and the item is marked as
    // the one copied.
    QCOMPARE(p.machine.clip.data->text(), QString("Invoice number 4711\nDue on Friday"));
    QCOMPARE(p->copiedKey(), FilePocket::key(item));
    // The engine is not kept once nothing is being read.
    QTRY_COMPARE(p->loadedTextEngines(), 0);
    // The copied mark lasts 1200 ms on the manual clock: 1199 ms keeps it, and one more clears it.
    p.machine.manualClock.advance(1199ms);
    QCOMPARE(p->copiedKey(), FilePocket::key(item));
    p.machine.manualClock.advance(1ms);
    QVERIFY(p->copiedKey().isEmpty());
}

void TestFilePocket::textOnATransparentPicture()
{
    // Dark text on nothing at all, as a cut-out screenshot or a logo has.
    QImage picture(900, 130, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(40, 80), QStringLiteral("Transparent Receipt"));
    }
    Pocket p;
    p.add({p.url(p.userImage("cutout.png", picture))});
    p->recognizeText(p->items().first());
    QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 30000);
    QVERIFY(p.machine.clip.data);
    QCOMPARE(p.machine.clip.data->text(), QString("Transparent Receipt"));
}

void TestFilePocket::pictureWithoutText()
{
    Pocket p;
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    p.add({p.url(p.userImage("blank.png", blank))});
    p.machine.clip.setMimeData(new QMimeData);
    p.machine.clip.data->setText("kept");
    p->recognizeText(p->items().first());
    QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 30000);
    // No text is found, so the clipboard keeps what it held and no item is marked copied.
    QCOMPARE(p.machine.clip.data->text(), QString("kept"));
    QVERIFY(p->copiedKey().isEmpty());
}

void TestFilePocket::copiedMovesBetweenItems()
{
    Pocket p;
    p.add({p.url(p.userImage("a.png", textPicture({"Alpha"}, 400))),
            p.url(p.userImage("b.png", textPicture({"Bravo"}, 400)))});
    const QUrl a = p->items()[0];
    const QUrl b = p->items()[1];
    p->recognizeText(a);
    QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 30000);
    QCOMPARE(p->copiedKey(), FilePocket::key(a));
    // B is read 600 ms after A. A's 1200 ms then ends at the next step, and B's 600 ms later.
    p.machine.manualClock.advance(600ms);
    p->recognizeText(b);
    QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 30000);
    QCOMPARE(p->copiedKey(), FilePocket::key(b));
    QCOMPARE(p.machine.clip.data->text(), QString("Bravo"));
    p.machine.manualClock.advance(600ms); // A's timer: leaves B alone
    QCOMPARE(p->copiedKey(), FilePocket::key(b));
    p.machine.manualClock.advance(600ms);
    QVERIFY(p->copiedKey().isEmpty());
}

void TestFilePocket::recognitionOnlyForImages()
{
    Pocket p;
    // A web address ending in .png is still not an image, and a text file is not one either.
    p.add({QUrl("https://example.com/a.png"), p.url(p.userFile("a.txt"))});
    for (const QUrl &item : p->items()) {
        p->recognizeText(item);
        p->compress(item);
    }
    // Idle straight after the calls: no job was started for either item.
    QVERIFY(p.idle());
    QCOMPARE(p->imageCount(), 0);
    QCOMPARE(p.machine.clip.writes, 0);
}

void TestFilePocket::revealShareAndIcons()
{
    Pocket p;
    const QUrl link("https://www.example.com/path");
    const QUrl file = p.url(p.userFile("a.txt"));
    p.add({link, file});
    p->reveal(link);
    p->reveal(file);
    // A link is opened, a file is revealed.
    QCOMPARE(p.machine.work.opened, QList<QUrl>{link});
    QCOMPARE(p.machine.fileDesk.revealed, QList<QUrl>{file});
    // A link is shown by its host, a file by its name.
    QCOMPARE(p->displayName(link), QString("www.example.com"));
    QCOMPARE(p->displayName(file), QString("a.txt"));
    QCOMPARE(p->iconSymbol(link), QString("link"));
    QVERIFY(p->icon(link).isEmpty());
    p.machine.fileDesk.iconName = "text-plain";
    // A file's icon comes from the file desk's icon name, served through the image provider.
    QCOMPARE(p->icon(file), QString("image://pocketicon/text-plain"));

    // Share: a menu for one item; Copy puts the file on the clipboard as a
    // file manager would.
    p->share(file);
    QCOMPARE(p->sharingKey(), FilePocket::key(file));
    // Copying closes the share menu and puts the address on the clipboard, together with the file
    // manager's copy format.
    p->copyItem(file);
    QVERIFY(p->sharingKey().isEmpty());
    QCOMPARE(p.machine.clip.data->urls(), QList<QUrl>{file});
    QCOMPARE(p.machine.clip.data->data("x-special/gnome-copied-files"), "copy\n" + file.toEncoded());
    p->share(link);
    p->openWith(link);
    QCOMPARE(p.machine.fileDesk.openedWith, QList<QUrl>{link});
    QVERIFY(p->dragData(file).value("text/uri-list").toString().startsWith(file.toString()));
    QVERIFY(p->items().contains(file)); // dragging leaves it in the pocket
}

void TestFilePocket::namesOnOneLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "report.pdf" << "report.pdf";
    // Each line break is shown as U+23CE. CR LF counts as a single break.
    QTest::newRow("line feed") << "first\nsecond.txt" << "first\u23cesecond.txt";
    QTest::newRow("CR LF: one break") << "first\r\nsecond.txt" << "first\u23cesecond.txt";
    QTest::newRow("two line feeds") << "a\n\nb.txt" << "a\u23ce\u23ceb.txt";
    QTest::newRow("carriage return") << "a\rb.txt" << "a\u23ceb.txt";
    QTest::newRow("Unicode line separator") << "a\u2028b.txt" << "a\u23ceb.txt";
    QTest::newRow("Unicode paragraph separator") << "a\u2029b.txt" << "a\u23ceb.txt";
    QTest::newRow("next line") << "a\u0085b.txt" << "a\u23ceb.txt";
    // Vertical tab and form feed are shown as breaks too, one mark each.
    QTest::newRow("vertical tab and form feed") << "a\vb\fc.txt" << "a\u23ceb\u23cec.txt";
    QTest::newRow("break at the end") << "notes.txt\n" << "notes.txt\u23ce";
}

void TestFilePocket::namesOnOneLine()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    Pocket p;
    QCOMPARE(p->displayName(QUrl::fromLocalFile(p.home.filePath(name))), shown);
}

// Creates the application object and runs each private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFilePocket)
#include "tst_filepocket.moc"
