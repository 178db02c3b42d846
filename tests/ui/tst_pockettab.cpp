// The Pocket tab, drawn offscreen over the simulated machine.
#include "panelharness.h"
#include "support/pocketfixture.h"

#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// Registers the statically linked TavloPlugin's QML module so the panel's QML types can load in
// this test binary.
Q_IMPORT_QML_PLUGIN(TavloPlugin)


class TestPocketTab : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts from a freshly started harness that already shows the Pocket tab; a harness
    // that will not start fails the test here.
    void init();
    // Dropping the harness discards the panel, its delegate and the simulated machine, so the next
    // init builds all of them anew.
    void cleanup() { m_panel.reset(); }
    void emptyPocket();
    void itemsChangeTheCard_data();
    void itemsChangeTheCard();
    void linkRow();
    void callSetupAndRingLight_data();
    void callSetupAndRingLight();
    void pasteShortcutOnlyOnThisTab();
    void spinnerThenNote();
    void dropZoneHighlight();
    void draggedRowOutlivesAJobEnding();
    void nameWithLineBreaks();
    void compressAllKeepsTheTooLargeMessage();

private:
    QQuickItem *item(const QString &name) { return m_panel->item(name); }
    // Rows are named pocketRow0, pocketRow1 and so on, and the search stays inside that one row,
    // so a child name shared by every row, such as "itemName", resolves to the row asked for.
    QQuickItem *inRow(int row, const QString &name)
    {
        return PanelHarness::find(item(QStringLiteral("pocketRow%1").arg(row)), name);
    }
    // The model behind the tab: tests add and remove items through it directly instead of dragging
    // them in.
    FilePocket &pocket() { return m_panel->delegate->pocket(); }
    // Positioners lay out at the next frame: draw one before clicking.
    void click(QQuickItem *target)
    {
        // The grabbed image is thrown away; only the frame it forces matters.
        m_panel->window()->grabWindow();
        m_panel->clickItem(target);
    }
    void click(const QString &name) { click(item(name)); }
    void showPocket()
    {
        // Clicks the tab button, then checks that the tab's root item is in the tree.
        m_panel->click("tab_pocket");
        QVERIFY(PanelHarness::find(m_panel->window()->rootObject(), "pocketTab"));
    }
    QUrl image(const QString &name)
    {
        // Renders a picture showing the file's own name, saves it under the temporary home and
        // returns its file URL.
        return QUrl::fromLocalFile(PocketFixture::save(PocketFixture::textPicture({name}, 300), m_home.filePath(name)));
    }

    // Holds every picture the tests write; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_home;
    std::unique_ptr<PanelHarness> m_panel;
};

void TestPocketTab::init()
{
    m_panel = std::make_unique<PanelHarness>();
    QVERIFY(m_panel->start());
    showPocket();
}

void TestPocketTab::emptyPocket()
{
    // The count reads items over the capacity of five.
    QCOMPARE(m_panel->text("countText"), QString("0/5"));
    QVERIFY(!item("clearButton")->isVisible());
    // The empty drop zone is 84 tall; with items in the pocket it shrinks to 46.
    QCOMPARE(item("dropZone")->height(), 84.0);
    QCOMPARE(m_panel->text("dropText"), QString("Drop up to 5 files, links, or screenshots"));
    QVERIFY(!item("pocketList")->isVisible());
    QVERIFY(!item("dragHint")->isVisible());
    QVERIFY(!item("compressAllButton")->isVisible());
    QCOMPARE(item("pasteTooltip")->property("text").toString(), QString("Paste from clipboard (⌘V)"));
    // Saves a screenshot of the panel for inspection.
    m_panel->save("pocket-empty.png");
}

void TestPocketTab::itemsChangeTheCard_data()
{
    // Each row gives how many pictures and links to add, the drop text to expect, and whether
    // Compress All shows.
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("dropText");
    QTest::addColumn<bool>("compressAll");
    QTest::newRow("one image") << 1 << 0 << "Drop up to 5 files, links, or screenshots" << false;
    // Compress All appears only once there are two pictures: one picture or only links leave it
    // hidden.
    QTest::newRow("two images") << 2 << 0 << "Drop up to 5 files, links, or screenshots" << true;
    QTest::newRow("one link") << 0 << 1 << "Drop up to 5 files, links, or screenshots" << false;
    // Two pictures plus three links make five, the capacity, so the drop text changes to the full
    // message.
    QTest::newRow("five items") << 2 << 3 << "Pocket is full" << true;
}

void TestPocketTab::itemsChangeTheCard()
{
    QFETCH(int, images);
    QFETCH(int, links);
    QFETCH(QString, dropText);
    QFETCH(bool, compressAll);
    QList<QUrl> urls;
    // Pictures are added before links, so rows 0 to images−1 are the pictures; the per-row check
    // below relies on this order.
    for (int i = 0; i < images; ++i)
        urls.append(image(QStringLiteral("shot%1.png").arg(i)));
    for (int i = 0; i < links; ++i)
        urls.append(QUrl(QStringLiteral("https://example.com/%1").arg(i)));
    pocket().add(urls);
    const int count = images + links;
    QTRY_COMPARE(pocket().items().size(), count); // pictures arrive once copied
    // For example, 2 pictures and 3 links give "5/5".
    QCOMPARE(m_panel->text("countText"), QStringLiteral("%1/5").arg(count));
    QCOMPARE(item("dropZone")->height(), 46.0);
    QCOMPARE(m_panel->text("dropText"), dropText);
    QVERIFY(item("clearButton")->isVisible());
    QVERIFY(item("pocketList")->isVisible());
    QVERIFY(item("dragHint")->isVisible());
    QCOMPARE(item("compressAllButton")->isVisible(), compressAll);
    for (int i = 0; i < count; ++i)
        QCOMPARE(inRow(i, "imageActions")->isVisible(), i < images);
    // For example, two pictures and three links save pocket-2-3.png.
    m_panel->save(QStringLiteral("pocket-%1-%2.png").arg(images).arg(links));

    // Clear empties the list; the rows go.
    click("clearButton");
    QCOMPARE(m_panel->text("countText"), QString("0/5"));
    QVERIFY(!item("pocketList")->isVisible());
}

void TestPocketTab::linkRow()
{
    // The link comes first so that it is row 0 and the picture row 1.
    pocket().add({QUrl("https://www.example.org/some/long/path?q=1"), image("photo.png")});
    QTRY_COMPARE(pocket().items().size(), 2);
    // A link's row shows only its host name, not the path or query.
    QCOMPARE(inRow(0, "itemName")->property("text").toString(), QString("www.example.org"));
    QCOMPARE(inRow(0, "symbolIcon")->property("name").toString(), QString("link"));
    QVERIFY(!inRow(0, "imageActions")->isVisible());
    // The picture's name is set as plain text, so a file name is shown as written instead of being
    // read as markup.
    QCOMPARE(inRow(1, "itemName")->property("textFormat").toInt(), int(Qt::PlainText));

    // Reveal on a link opens it; remove takes the row out.
    click(inRow(0, "revealButton"));
    // The simulated machine records each open request; one means the link was handed off once.
    QCOMPARE(m_panel->machine->work.opened.size(), 1);
    click(inRow(0, "shareButton"));
    QVERIFY(inRow(0, "shareMenu")->isVisible());
    click(inRow(0, "shareOpenWith"));
    QCOMPARE(m_panel->machine->fileDesk.openedWith.size(), 1);
    // Choosing Open With also closes the share menu.
    QVERIFY(!inRow(0, "shareMenu")->isVisible());
    click(inRow(0, "removeButton"));
    // Removing the link leaves only the picture.
    QCOMPARE(pocket().items().size(), 1);
}

void TestPocketTab::callSetupAndRingLight_data()
{
    QTest::addColumn<bool>("wasOn");
    QTest::addColumn<QList<bool>>("setOnCalls");
    // With the light off, call setup turns it on, giving one change signal that carries true; with
    // the light already on, no change signal fires at all.
    QTest::newRow("ring light off") << false << QList<bool>{true};
    QTest::newRow("ring light on") << true << QList<bool>{};
}

void TestPocketTab::callSetupAndRingLight()
{
    QFETCH(bool, wasOn);
    QFETCH(QList<bool>, setOnCalls);
    RingLightController &light = m_panel->delegate->ringLight();
    SimCamera &camera = m_panel->machine->webcam;
    // Set before connecting, so this initial state is not recorded in the calls list.
    light.setOn(wasOn);
    QList<bool> calls;
    // Records the light's state after each change, so the list shows both how many changes
    // happened and their order.
    connect(&light, &RingLightController::isOnChanged, this, [&] { calls.append(light.isOn()); });
    QCOMPARE(item("ringLightSwitch")->property("checked").toBool(), wasOn);

    click("callSetupButton");
    QCOMPARE(calls, setOnCalls);
    QVERIFY(light.isOn());
    // The camera check runs asynchronously, so the test waits for its session to start.
    QTRY_COMPARE(camera.sessionStarts(), 1); // the camera check opened
    QVERIFY(item("ringLightSwitch")->property("checked").toBool());

    click("ringLightSwitch");
    QVERIFY(!light.isOn());
    QVERIFY(!item("ringLightSwitch")->property("checked").toBool());
    // Closing the camera window must end the session it opened.
    m_panel->delegate->camera().window()->close();
    QTRY_COMPARE(camera.sessionStops(), 1);
}

void TestPocketTab::pasteShortcutOnlyOnThisTab()
{
    PanelWindow *window = m_panel->window();
    window->requestActivate();
    // Key clicks reach the shortcut only through an active window, so the test waits for
    // activation first.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Each call puts a fresh QMimeData holding a link on the simulated clipboard.
    auto put = [this] {
        auto *data = new QMimeData;
        data->setText("https://example.com/pasted");
        m_panel->machine->clip.setMimeData(data);
    };
    put();
    m_panel->click("tab_sound");
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    // On the Sound tab the shortcut pastes nothing.
    QVERIFY(pocket().items().isEmpty());
    showPocket();
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(pocket().items(), QList<QUrl>{QUrl("https://example.com/pasted")});
    // Gone again with the tab, though the tab is kept for its next showing.
    put();
    // A different URL means that if the shortcut did paste here, a second, distinct item would
    // show up in the count.
    m_panel->machine->clip.data->setText("https://example.com/elsewhere");
    m_panel->click("tab_sound");
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    // Still one item: the shortcut stopped working once the tab was left, even though the tab was
    // shown before.
    QCOMPARE(pocket().items().size(), 1);
    showPocket();
    // The button does the same.
    put();
    m_panel->machine->clip.data->setText("https://example.com/second");
    click("pasteButton");
    // The paste button adds the second URL just as the shortcut would.
    QCOMPARE(pocket().items().size(), 2);
}

void TestPocketTab::spinnerThenNote()
{
    pocket().add({image("big.png")});
    QTRY_COMPARE(pocket().items().size(), 1);
    // Before compressing, a fresh picture row shows neither the spinner nor a size note.
    QVERIFY(!inRow(0, "spinner")->isVisible());
    QVERIFY(!inRow(0, "sizeNote")->isVisible());
    click(inRow(0, "compressPill"));
    // Compression runs asynchronously, so the spinner is visible right after the click.
    QVERIFY(inRow(0, "spinner")->isVisible());
    QVERIFY(!inRow(0, "copiedText")->isVisible());
    // The pocket has no busy keys once the job has finished.
    QTRY_VERIFY(pocket().busyKeys().isEmpty());
    QVERIFY(!inRow(0, "spinner")->isVisible());
    QVERIFY(inRow(0, "sizeNote")->isVisible());
    const QString note = inRow(0, "sizeNote")->property("text").toString();
    // The row shows the note the pocket stores for this item, looked up under FilePocket::key of
    // the item's URL.
    QCOMPARE(note, pocket().compressionNotes().value(FilePocket::key(pocket().items().first())).toString());
    QVERIFY(note.contains(QStringLiteral(" \u2192 ")));
    // The compressed result replaces the item, so its name now ends in .jpeg.
    QVERIFY(inRow(0, "itemName")->property("text").toString().endsWith(".jpeg"));
    m_panel->save("pocket-compressed.png");
}

void TestPocketTab::dropZoneHighlight()
{
    // The outline is dashed: along its top edge, away from the corners, lit
    // and dark runs take turns, each about 5 long.
    QQuickItem *border = item("dropBorder");
    // A single frame is grabbed and every sample below reads from it.
    const QImage shot = m_panel->window()->grabWindow();
    const qreal dpr = m_panel->window()->devicePixelRatio();
    const auto at = [&](QPointF p) {
        // Item coordinates are mapped to the scene and scaled by the device pixel ratio, because
        // the grabbed image is measured in device pixels.
        const QPointF scene = border->mapToScene(p) * dpr;
        return shot.pixelColor(qFloor(scene.x()), qFloor(scene.y()));
    };
    // The reference colour is taken at (20, 10), inside the outline and away from the stroke.
    const QColor under = at(QPointF(20, 10));
    QList<int> runs;
    bool lit = false;
    // The scan runs from x = 20 to width − 20 along the top edge, keeping 20 clear of each corner.
    for (int x = 0; x < int(border->width()) - 40; ++x) {
        // y = 0.5 samples the middle of the outline's top pixel row.
        const QColor c = at(QPointF(20 + x, 0.5));
        // A pixel counts as lit only if it is more than 8 lightness steps brighter than the
        // reference.
        const bool on = c.lightness() > under.lightness() + 8;
        // Starts a new run whenever lit and dark swap; for example, samples lit, lit, dark, dark,
        // dark give runs [2, 3].
        if (runs.isEmpty() || on != lit)
            runs.append(0);
        lit = on;
        ++runs.last();
    }
    // The message shows the run count if there are too few runs.
    QVERIFY2(runs.size() > 20, qPrintable(QString::number(runs.size())));
    // The first and last runs are skipped because the scan window cuts them short.
    for (int i = 1; i + 1 < runs.size(); ++i)
        QVERIFY2(runs[i] >= 4 && runs[i] <= 6, qPrintable(QString("run %1 is %2").arg(i).arg(runs[i])));

    QQuickItem *fill = item("dropFill");
    // Untargeted, the fill is fully transparent; targeting it raises the alpha to about 0.12 and
    // the stroke opacity from 0.2 to 0.6.
    QCOMPARE(fill->property("color").value<QColor>().alphaF(), 0.0);
    m_panel->delegate->contentState().setPocketTargeted(true);
    QVERIFY(qAbs(fill->property("color").value<QColor>().alphaF() - 0.12) < 0.01);
    QCOMPARE(item("dropBorder")->property("strokeOpacity").toReal(), 0.6);
    m_panel->delegate->contentState().setPocketTargeted(false);
    QCOMPARE(item("dropBorder")->property("strokeOpacity").toReal(), 0.2);
}

// A drag lives in its row: the row must outlast a conversion that ends
// meanwhile, and items that come and go around it.
void TestPocketTab::draggedRowOutlivesAJobEnding()
{
    pocket().add({image("drag.png")});
    QTRY_COMPARE(pocket().items().size(), 1);
    // A link is added while row 0 still holds the picture.
    pocket().add({QUrl("https://www.example.org/a")});
    // QPointer turns null if the row item is destroyed, which is how the test detects a rebuilt
    // row.
    const QPointer<QQuickItem> row = item("pocketRow0");
    click(inRow(0, "compressPill"));
    QVERIFY(inRow(0, "spinner")->isVisible());
    QTRY_VERIFY(pocket().busyKeys().isEmpty());
    pocket().add({QUrl("https://www.example.org/b")});
    pocket().remove(QUrl("https://www.example.org/a"));
    // Lets queued updates run before the row is checked.
    QCoreApplication::processEvents();
    QVERIFY(row);
    // The same row object is still at index 0, not merely a row with the same name.
    QCOMPARE(item("pocketRow0"), row.data());
    QVERIFY(inRow(0, "itemName")->property("text").toString().endsWith(".jpeg"));
    QVERIFY(!inRow(0, "spinner")->isVisible());
    // The picture plus link b make "2/5", since link a was removed.
    QCOMPARE(m_panel->text("countText"), QString("2/5"));
    QCOMPARE(inRow(1, "itemName")->property("text").toString(), QString("www.example.org"));
}

void TestPocketTab::nameWithLineBreaks()
{
    // The name contains two line breaks.
    const QString name = QStringLiteral("Quarterly figures\nfor the board meeting\nfinal draft, please read.pdf");
    pocket().add({QUrl::fromLocalFile(m_home.filePath(name))});
    QQuickItem *label = inRow(0, "itemName");
    // Drawing a frame lays the label out, so lineCount and truncated hold their final values.
    m_panel->window()->grabWindow();
    // One line, every part of the name in it, shortened in the middle.
    const QString text = label->property("text").toString();
    QVERIFY(!text.contains(u'\n'));
    // The two line breaks of the name show up as two of this character.
    QCOMPARE(text.count(QChar(0x23ce)), 2);
    QCOMPARE(label->property("lineCount").toInt(), 1);
    QVERIFY(label->property("truncated").toBool());
    QCOMPARE(label->property("elide").toInt(), int(Qt::ElideMiddle));
}

void TestPocketTab::compressAllKeepsTheTooLargeMessage()
{
    // The picture claims 20000 × 20000 = 400 million pixels, well over the 64-megapixel limit the
    // status names.
    const QString huge = PocketFixture::writeFile(m_home.filePath("huge.png"), PocketFixture::hugePngHeader(20000, 20000));
    pocket().add({QUrl::fromLocalFile(huge), image("a.png"), image("b.png")});
    QTRY_COMPARE(pocket().items().size(), 3);
    // The oversized picture is refused at once, often before the next job
    // of the batch has started.
    click("compressAllButton");
    QTRY_VERIFY(pocket().busyKeys().isEmpty());
    // Two notes: a.png and b.png were compressed, the huge picture was not.
    QCOMPARE(pocket().compressionNotes().size(), 2);
    const QString status = m_panel->text("statusText");
    // The refusal must still be in the status after the later jobs of the batch finish; the
    // message is printed if the check fails.
    QVERIFY2(status.startsWith("1 of 3 pictures was not compressed") && status.contains("is over 64 megapixels"),
             qPrintable(status));
    QVERIFY(item("statusText")->isVisible());
}

PANEL_TEST_MAIN(TestPocketTab)
#include "tst_pockettab.moc"
