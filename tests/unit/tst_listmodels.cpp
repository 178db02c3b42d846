// The row models behind the Sound, Screens and Pocket tabs: each change reaches the
// views as the rows it touches (inserted, removed or changed in place), never
// as a rebuilt list, and Qt's model tester finds the models consistent.
#include "displays/displaymanager.h"
#include "platform/sim/simaudio.h"
#include "platform/sim/simmachine.h"
#include "pocket/filepocket.h"
#include "sound/audiooutputmanager.h"
#include "support/pocketfixture.h"
#include "ui/audiooutputlistmodel.h"
#include "ui/displaylistmodel.h"
#include "ui/pocketlistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Defaulted equality compares key and value together.
struct KeyedRow
{
    QString key;
    QString value;
    bool operator==(const KeyedRow &) const = default;
};

// Rows written "key" or "key=value".
class KeyedRows : public RowListModel<KeyedRow>
{
public:
    // Shows key=value, so a row set from "a" reads "a=" because its value is empty; an unresolved
    // index or any role other than display gives an invalid QVariant.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const KeyedRow *row = rowAt(index);
        return row && role == Qt::DisplayRole ? QVariant(row->key + u'=' + row->value) : QVariant();
    }
    // Splits each entry at its first '=', so "c=2" gives key "c" and value "2", and hands the
    // whole list to setRows in one call.
    void set(const QStringList &rows)
    {
        QList<KeyedRow> next;
        for (const QString &row : rows)
            next.append({row.section(u'=', 0, 0), row.section(u'=', 1)});
        setRows(next);
    }
    // Reads every row back through data, in row order, for comparison.
    QStringList shown() const
    {
        QStringList list;
        for (int i = 0; i < rowCount(); ++i)
            list << data(index(i), Qt::DisplayRole).toString();
        return list;
    }

private:
    // Rows are matched by key alone: the cases below expect a new value under the same key as a
    // change, and a new key at the same place as a removal plus an insertion.
    QString key(const KeyedRow &row) const override { return row.key; }
};

// What a model told its views, one entry per signal: "insert 2", "remove 0",
// "move 2 to 0", "change 1", "reset".
class Changes : public QObject
{
public:
    // Appends one entry per emitted signal, in arrival order; the connections use this object as
    // context, so they end with it.
    explicit Changes(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { add(u"insert", first, last); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { add(u"remove", first, last); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) { add(u"change", from.row(), to.row()); });
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
                    // Only the first moved row and the destination are recorded; the end of the
                    // moved range is dropped.
                    list << QStringLiteral("move %1 to %2").arg(first).arg(to);
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { list << QStringLiteral("reset"); });
    }
    // Public so each step can clear it before the change it checks.
    QStringList list;

private:
    // One row reads "change 1" and a span reads "change 0-2", so per-row signals are told apart
    // from ranged ones.
    void add(QStringView what, int first, int last)
    {
        list << (first == last ? QStringLiteral("%1 %2").arg(what).arg(first)
                               : QStringLiteral("%1 %2-%3").arg(what).arg(first).arg(last));
    }
};

// Waits for the pocket's intake pool, then the global pool, and only then runs pending events, so
// whatever those tasks posted back is handled before the model is read.
void settle(FilePocket &pocket)
{
    pocket.intakePool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace

class TestListModels : public QObject
{
    Q_OBJECT
private slots:
    void rowsFollowTheList_data();
    void rowsFollowTheList();
    void outputRows();
    void displayRows();
    void pocketRows();
};

void TestListModels::rowsFollowTheList_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("unchanged") << QStringList{"a", "b"} << QStringList{"a", "b"} << QStringList{};
    // One signal per row, not a ranged "insert 0-1".
    QTest::newRow("from empty") << QStringList{} << QStringList{"a", "b"} << QStringList{"insert 0", "insert 1"};
    // Removals go from the last row to the first.
    QTest::newRow("to empty") << QStringList{"a", "b"} << QStringList{} << QStringList{"remove 1", "remove 0"};
    QTest::newRow("appended") << QStringList{"a", "b"} << QStringList{"a", "b", "c"} << QStringList{"insert 2"};
    QTest::newRow("in front") << QStringList{"b", "c"} << QStringList{"a", "b", "c"} << QStringList{"insert 0"};
    QTest::newRow("middle removed") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << QStringList{"remove 1"};
    QTest::newRow("value changed") << QStringList{"a=1", "b=1"} << QStringList{"a=1", "b=2"}
                                   << QStringList{"change 1"};
    // Another key in the same place is another row (a display swapped for
    // another): its delegate must not carry on with the old one's state.
    QTest::newRow("replaced in place") << QStringList{"a", "b", "c"} << QStringList{"a", "x", "c"}
                                       << QStringList{"remove 1", "insert 1"};
    // The change is reported at the row's index after the removal: "c" went from row 2 to row 1.
    QTest::newRow("removed and changed") << QStringList{"a=1", "b", "c=1"} << QStringList{"a=1", "c=2"}
                                         << QStringList{"remove 1", "change 1"};
    QTest::newRow("added and changed") << QStringList{"a=1", "c=1"} << QStringList{"a=2", "b", "c=1"}
                                       << QStringList{"insert 1", "change 0"};
    QTest::newRow("swapped") << QStringList{"a", "b"} << QStringList{"b", "a"} << QStringList{"move 1 to 0"};
    // After the move "c" is row 0, where its new value is then reported.
    QTest::newRow("moved and changed") << QStringList{"a", "b", "c=1"} << QStringList{"c=2", "a", "b"}
                                       << QStringList{"move 2 to 0", "change 0"};
    // Removing "c" (row 2) then "a" (row 0) leaves b,d; moving "d" to row 0 gives d,b; inserting
    // "x" at row 1 gives d,x,b.
    QTest::newRow("removed, moved, added") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "x", "b"}
                                           << QStringList{"remove 2", "remove 0", "move 1 to 0", "insert 1"};
    // A key seen twice, before or after, can't be matched row to row, so the model resets instead.
    QTest::newRow("shared key") << QStringList{"a"} << QStringList{"a", "a"} << QStringList{"reset"};
    QTest::newRow("shared key gone") << QStringList{"a", "a"} << QStringList{"a", "b"} << QStringList{"reset"};
}

void TestListModels::rowsFollowTheList()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, changes);
    KeyedRows model;
    // Attached before the first fill, so that fill is checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.set(before);
    // Both recorders start after the first fill and hear only the switch.
    Changes seen(&model);
    QSignalSpy count(&model, &CountedListModel::countChanged);
    model.set(after);
    QCOMPARE(seen.list, changes);
    QStringList expected;
    // A row given without a value shows a trailing '='.
    for (const QString &row : after)
        expected << (row.contains(u'=') ? row : row + u'=');
    QCOMPARE(model.shown(), expected);
    QCOMPARE(model.count(), after.size());
    // countChanged fires once on a net change in size and never otherwise, even when "replaced in
    // place" removes and inserts a row.
    QCOMPARE(count.count(), before.size() == after.size() ? 0 : 1);
}

// Three simulated outputs; ticks, volumes and devices coming and going must each touch only their
// own row.
void TestListModels::outputRows()
{
    SimAudio hw;
    hw.addOutput("builtin", "Speakers", Audio::transportBuiltIn);
    hw.addOutput("usb.dac", "Desk DAC", Audio::transportUSB);
    hw.addOutput("bt.kitchen", "Kitchen", Audio::transportBluetooth);
    AudioOutputManager audio(hw);
    AudioOutputListModel model(audio);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto column = [&](int role) {
        QVariantList values;
        for (int i = 0; i < model.rowCount(); ++i)
            values << model.data(model.index(i), role);
        return values;
    };
    // Ids are taken before any change so later steps can find a device's row after rows shift.
    const QStringList uids = [&] {
        QStringList list;
        for (const QVariant &uid : column(AudioOutputListModel::UidRole))
            list << uid.toString();
        return list;
    }();
    // The second id is used below.
    QVERIFY(uids.size() >= 2);
    QCOMPARE(model.count(), audio.outputs().size());
    // Rows follow the manager's order.
    QCOMPARE(column(AudioOutputListModel::NameRole).first().toString(), audio.outputs().first().name);
    QCOMPARE(model.roleNames().value(AudioOutputListModel::IdRole), QByteArray("outputId"));

    Changes seen(&model);
    // A tick changes its row alone.
    audio.toggleSelected(uids[1]);
    QCOMPARE(seen.list, QStringList{"change 1"});
    QCOMPARE(column(AudioOutputListModel::TickedRole)[1].toBool(), true);
    QCOMPARE(column(AudioOutputListModel::TickedRole)[0].toBool(), false);

    // A new volume, read back at a refresh, changes its row alone.
    seen.list.clear();
    SimAudio::Device *device = hw.findUID(uids[0]);
    // Every control is set, so whichever one the manager reads gives 0.25.
    for (auto &control : device->outputVolume)
        control.value = 0.25f;
    audio.refresh();
    QCOMPARE(seen.list, QStringList{"change 0"});
    QCOMPARE(column(AudioOutputListModel::VolumeRole)[0].toDouble(), 0.25);

    // A device that comes is inserted, one that goes is removed; the tick
    // stays on its device.
    seen.list.clear();
    hw.addOutput("usb.headset", "Headset", Audio::transportUSB);
    audio.refresh();
    // The new device's place follows the manager's order, so its row is looked up by id.
    const qsizetype headset = audio.outputs().indexOf(*std::find_if(
        audio.outputs().cbegin(), audio.outputs().cend(), [](const AudioOutput &o) { return o.uid == "usb.headset"; }));
    // Its volume is published after the device: a change of the new row.
    QCOMPARE(seen.list, (QStringList{QStringLiteral("insert %1").arg(headset), QStringLiteral("change %1").arg(headset)}));
    seen.list.clear();
    hw.devices.removeIf([&](const SimAudio::Device &d) { return d.uid == uids[0]; });
    audio.refresh();
    QCOMPARE(seen.list, QStringList{"remove 0"});
    // Exactly one tick is left, on the second device's row, found by id because removing row 0
    // shifted it.
    const QVariantList ticked = column(AudioOutputListModel::TickedRole);
    QCOMPARE(ticked.count(true), 1);
    QCOMPARE(model.data(model.index(int(column(AudioOutputListModel::UidRole).indexOf(uids[1]))),
                        AudioOutputListModel::TickedRole),
             QVariant(true));

    // A device whose volume can't be read shows the middle.
    hw.findUID(uids[1])->outputVolume.clear();
    // With no controls left the refresh can read no volume for this device.
    audio.refresh();
    const int row = int(column(AudioOutputListModel::UidRole).indexOf(uids[1]));
    QCOMPARE(model.data(model.index(row), AudioOutputListModel::VolumeRole).toDouble(), 0.5);
}

void TestListModels::displayRows()
{
    // Only a built-in display gets a backlight; each starts at level 0.5.
    const auto display = [](uint32_t number, bool builtin = false) {
        SimDisplays::Display d;
        d.number = number;
        d.name = QStringLiteral("Display %1").arg(number);
        d.builtin = builtin;
        d.backlight = builtin;
        d.level = 0.5f;
        return d;
    };
    SimMachine machine;
    machine.displays.displays = {display(1, true), display(2)};
    DisplayManager displays(machine.displayServices(), machine.screens(), machine.clock());
    // Refreshed before the model exists, so the model starts with two rows.
    displays.refresh();
    DisplayListModel model(displays);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy count(&model, &CountedListModel::countChanged);
    Changes seen(&model);
    auto column = [&](int role) {
        QVariantList values;
        for (int i = 0; i < model.rowCount(); ++i)
            values << model.data(model.index(i), role);
        return values;
    };
    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.value(DisplayListModel::IdRole), QByteArray("displayId"));
    // Exactly these seven role names, no more.
    QCOMPARE(QSet<QByteArray>(roles.cbegin(), roles.cend()),
             (QSet<QByteArray>{"displayId", "name", "badge", "brightness", "isBuiltin", "low", "high"}));
    QCOMPARE(column(DisplayListModel::IdRole), (QVariantList{1u, 2u}));
    QCOMPARE(column(DisplayListModel::NameRole), (QVariantList{"Display 1", "Display 2"}));
    QCOMPARE(column(DisplayListModel::IsBuiltinRole), (QVariantList{true, false}));
    QCOMPARE(column(DisplayListModel::BadgeRole).first(), QVariant(displays.displays().first().badge));

    // A new level changes its row alone.
    displays.setBrightness(0.3, 2);
    // Display 2 sits in row 1, the only row reported.
    QCOMPARE(seen.list, QStringList{"change 1"});
    QCOMPARE(model.data(model.index(1), DisplayListModel::BrightnessRole).toDouble(), 0.3);

    // A display plugged in is inserted, one unplugged removed, one swapped
    // for another at the same place removed and inserted: the other rows,
    // and a slider held on one of them, stay.
    const auto refreshed = [&](const QList<SimDisplays::Display> &now) {
        // Each call clears the record, swaps in the given displays and refreshes, returning what
        // that refresh alone signalled.
        seen.list.clear();
        machine.displays.displays = now;
        displays.refresh();
        return seen.list;
    };
    QCOMPARE(refreshed({display(1, true), display(2), display(3)}), QStringList{"insert 2"});
    QCOMPARE(refreshed({display(2), display(3)}), QStringList{"remove 0"});
    // Display 4 in display 3's place is another row, not a change of the old one.
    QCOMPARE(refreshed({display(2), display(4)}), (QStringList{"remove 1", "insert 1"}));
    QCOMPARE(column(DisplayListModel::IdRole), (QVariantList{2u, 4u}));
    QCOMPARE(model.count(), 2);
    // One signal for growing to three rows, one for shrinking back to two.
    QCOMPARE(count.count(), 2); // the swap left the number as it was
    QCOMPARE(refreshed({}), (QStringList{"remove 1", "remove 0"}));
    QCOMPARE(model.count(), 0);
}

// Adds a file and a link, converts the file, shares the link and removes items, checking each step
// reaches the views as whole-row inserts, changes or removals.
void TestListModels::pocketRows()
{
    SimMachine machine;
    QTemporaryDir home;
    FilePocket pocket(machine.clip, machine.fileDesk, machine.work, machine.manualClock, ::getuid());
    pocket.setDecoder(QStringLiteral(TAVLO_DECODE_HELPER));
    PocketListModel model(pocket);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Changes seen(&model);
    auto role = [&](int row, int role) { return model.data(model.index(row), role); };

    // Written into the temporary directory, which is removed when the test ends.
    const QString picture = PocketFixture::save(PocketFixture::textPicture({"x"}, 200), home.filePath("shot.png"));
    pocket.add({QUrl::fromLocalFile(picture)});
    // The file's intake runs on thread pools; settling lets its row land before the link is added,
    // so the insertions come in adding order.
    settle(pocket);
    pocket.add({QUrl("https://example.org/page")});
    QCOMPARE(seen.list, (QStringList{"insert 0", "insert 1"}));
    // Compared with the pocket's own item rather than the path saved above.
    QCOMPARE(role(0, PocketListModel::NameRole).toString(), QFileInfo(pocket.items().first().toLocalFile()).fileName());
    QCOMPARE(role(0, PocketListModel::IsImageRole).toBool(), true);
    QCOMPARE(role(1, PocketListModel::NameRole).toString(), QStringLiteral("example.org"));
    QCOMPARE(role(1, PocketListModel::IconSymbolRole).toString(), QStringLiteral("link"));
    QVERIFY(!role(0, PocketListModel::NoteRole).isValid());

    // A conversion: the row shows it working, then holds the new file and
    // its note; it stays the row it was throughout.
    seen.list.clear();
    pocket.compress(pocket.items().first());
    // Busy shows at once, before the conversion ends, and on the converted row only.
    QCOMPARE(role(0, PocketListModel::BusyRole).toBool(), true);
    QCOMPARE(role(1, PocketListModel::BusyRole).toBool(), false);
    // Keeps processing events until nothing is busy or the timeout passes.
    QTRY_VERIFY(pocket.busyKeys().isEmpty());
    QVERIFY(!seen.list.isEmpty());
    // Every signal was a change of row 0: the row was never removed and inserted again.
    QCOMPARE(seen.list.filter(QStringLiteral("change 0")).size(), seen.list.size());
    QCOMPARE(role(0, PocketListModel::ItemRole).toUrl(), pocket.items().first());
    QVERIFY(role(0, PocketListModel::NameRole).toString().endsWith(QStringLiteral(".jpeg")));
    // The note is looked up by FilePocket::key of the converted item.
    QCOMPARE(role(0, PocketListModel::NoteRole).toString(),
             pocket.compressionNotes().value(FilePocket::key(pocket.items().first())).toString());

    // Sharing marks its row only.
    seen.list.clear();
    pocket.share(pocket.items().at(1));
    QCOMPARE(seen.list, QStringList{"change 1"});
    QCOMPARE(role(1, PocketListModel::SharingRole).toBool(), true);

    seen.list.clear();
    // Removing the converted file moves the link up to row 0.
    pocket.remove(pocket.items().first());
    QCOMPARE(seen.list, QStringList{"remove 0"});
    QCOMPARE(role(0, PocketListModel::ItemRole).toUrl(), QUrl("https://example.org/page"));
    pocket.clear();
    QCOMPARE(model.count(), 0);
}

QTEST_MAIN(TestListModels)
#include "tst_listmodels.moc"
