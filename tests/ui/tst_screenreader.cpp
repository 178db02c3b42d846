// The panel as a screen reader reads it, on the demo machine, drawn
// offscreen: the texts of each card in their order, what tells controls
// apart, the states and actions they announce, and what is left out.
#include "panelharness.h"
#include "support/pocketfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// Registers the statically linked TavloPlugin's QML module for this test binary.
Q_IMPORT_QML_PLUGIN(TavloPlugin)

class TestScreenReader : public QObject
{
    Q_OBJECT
private slots:
    // Adds the demo hardware before start, so the panel sees it from the moment it opens.
    void init();
    void cleanup() { m_panel.reset(); }
    void cardsReadTheirTexts_data();
    void cardsReadTheirTexts();
    void syncStatusIsReadAndDescribesTheCard();
    void linesThatComeAndGoAreRead();
    void slidersSayTheirUnit_data();
    void slidersSayTheirUnit();
    void syncDisablesTheTicks();
    void actionsAreOnlyThoseThatWork_data();
    void actionsAreOnlyThoseThatWork();
    void blackoutSaysOnOrOff();
    void buttonsOfTwoPicturesCanBeToldApart();
    void hiddenPagesAreNotRead();

private:
    // The path holds names separated by "/", each searched inside the item found before it; for
    // example, "cameraRow/openButton" finds openButton within cameraRow. A missing name aborts the
    // whole run through qFatal.
    QQuickItem *item(const QString &path) const
    {
        QQuickItem *found = m_panel->window()->rootObject();
        for (const QString &name : path.split(u'/')) {
            found = PanelHarness::find(found, name);
            if (!found)
                qFatal("no item %s", qPrintable(path));
        }
        return found;
    }
    // Opens a tab by its tab button's name, or the settings view.
    void show(const QString &page)
    {
        m_panel->click(page);
        m_panel->window()->grabWindow(); // lays the page out
    }
    // Searches depth first: the item itself if it is accessible, otherwise the first accessible
    // item among its descendants, or null if there is none. This lets a name point at a wrapper
    // whose accessible control sits inside it.
    static QAccessibleInterface *accessibleIn(QQuickItem *item);
    // Every object under `root` a reader reaches, in reading order.
    static QList<QAccessibleInterface *> readable(QAccessibleInterface *root);
    // Names of the static-text objects only, in reading order; buttons, sliders and checkboxes are
    // left out.
    static QStringList texts(QAccessibleInterface *root);
    // The accessible root of the panel window, from which hiddenPagesAreNotRead walks the whole
    // tree.
    QAccessibleInterface *window() const { return QAccessible::queryAccessibleInterface(m_panel->window()); }
    // Adds the given number of freshly written pictures to the pocket and waits until they all
    // appear.
    void addPictures(int count);

    QTemporaryDir m_files;
    std::unique_ptr<PanelHarness> m_panel;
};

void TestScreenReader::init()
{
    m_panel = std::make_unique<PanelHarness>();
    // Demo hardware supplies the battery, speakers, displays and camera that the expected texts
    // describe.
    m_panel->machine->addDemoHardware();
    QVERIFY(m_panel->start());
}

// The first accessible object at or inside the named item, in tree order.
QAccessibleInterface *TestScreenReader::accessibleIn(QQuickItem *item)
{
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item))
        return iface;
    for (QQuickItem *child : item->childItems()) {
        if (QAccessibleInterface *found = accessibleIn(child))
            return found;
    }
    return nullptr;
}

QList<QAccessibleInterface *> TestScreenReader::readable(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> found;
    // Pre-order walk: each child comes before its own descendants, which gives reading order; null
    // children and invisible ones, together with everything under them, are skipped.
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child || child->state().invisible)
            continue;
        found << child << readable(child);
    }
    return found;
}

QStringList TestScreenReader::texts(QAccessibleInterface *root)
{
    QStringList names;
    for (QAccessibleInterface *iface : readable(root)) {
        // Keeps only static text, so each card's list compares its labels and nothing else.
        if (iface->role() == QAccessible::StaticText)
            names << iface->text(QAccessible::Name);
    }
    return names;
}

void TestScreenReader::addPictures(int count)
{
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        // Files are named picture1.png, picture2.png and so on.
        const QString name = QStringLiteral("picture%1.png").arg(i + 1);
        const QString path = PocketFixture::save(PocketFixture::textPicture({name}, 300), m_files.filePath(name));
        urls << QUrl::fromLocalFile(path);
    }
    m_panel->delegate->pocket().add(urls);
    // Pictures arrive asynchronously, so the helper waits until the pocket holds all of them.
    QTRY_COMPARE(m_panel->delegate->pocket().items().size(), count);
}

void TestScreenReader::cardsReadTheirTexts_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("texts");
    // Figures read label and value together, row by row.
    QTest::newRow("battery") << "tab_desk" << "batteryCard"
                             << QStringList{"Charging · 87%", "Health: 91%", "Cycles: 212", "Power: 18.3 W", "Temp: 31°C"};
    QTest::newRow("keep awake") << "tab_desk" << "keepAwakeCard"
                                << QStringList{"Off — your Mac may sleep when idle."};
    QTest::newRow("multi-speaker") << "tab_sound" << "multiSpeakerCard"
                                   << QStringList{"PICK 2+", "BUILT-IN",
                                                  "Plays the same audio on every selected speaker. Bluetooth trails "
                                                  "wired by ~150 ms — group wired speakers for tight sync."};
    // One badge for each of the four demo displays, in row order.
    QTest::newRow("backends") << "tab_screens" << "brightnessCard" << QStringList{"System", "DDC", "Software", "DDC"};
    QTest::newRow("camera") << "tab_pocket" << "cameraCard" << QStringList{"Mirror check + ring light in one click."};
    // The count in words; hidden texts ("Drag an item out…") are left out.
    QTest::newRow("empty pocket") << "tab_pocket" << "pocketCard"
                                  << QStringList{"0 of 5 items", "Drop up to 5 files, links, or screenshots"};
    // The demo's camera waits for its permission: its row has an Open button.
    QTest::newRow("permissions") << "settingsButton" << "permissionsCard"
                                 << QStringList{"Camera", "Accessibility", "Granted"};
    QTest::newRow("about") << "settingsButton" << "aboutCard"
                           << QStringList{QStringLiteral("Tavlo ") + tavloVersion(), "Native, on-device, no accounts, no telemetry."};
}

void TestScreenReader::cardsReadTheirTexts()
{
    QFETCH(QString, page);
    QFETCH(QString, card);
    QFETCH(QStringList, texts);
    // Opens the page before querying, so the card is laid out and in the tree.
    show(page);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item(card));
    QVERIFY(iface);
    QCOMPARE(TestScreenReader::texts(iface), texts);
}

// What a sync start says is read, and read as what the card is about.
void TestScreenReader::syncStatusIsReadAndDescribesTheCard()
{
    // No outputs are ticked, so starting a sync is refused with a status line.
    m_panel->click(QStringLiteral("syncButton"));
    const QString status = m_panel->delegate->audio().statusText();
    QCOMPARE(status, QStringLiteral("Select at least two outputs to sync."));
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(item(QStringLiteral("multiSpeakerCard")));
    // The status doubles as the card's description, and it is also read as the card's last text.
    QCOMPARE(card->text(QAccessible::Description), status);
    QCOMPARE(texts(card).last(), status);
}

void TestScreenReader::linesThatComeAndGoAreRead()
{
    // The automatic keep-awake's line and badge.
    KeepAwakeManager &keepAwake = m_panel->delegate->keepAwake();
    // With the AC-power trigger set, evaluate switches the automatic keep-awake on.
    keepAwake.setTriggerACPower(true);
    keepAwake.evaluate();
    QVERIFY(keepAwake.autoActive());
    show(QStringLiteral("tab_desk"));
    const auto cardTexts = [this](const char *card) {
        return texts(QAccessible::queryAccessibleInterface(item(QString::fromLatin1(card))));
    };
    // Only the "Auto — " line plus its reason is read, not the idle-sleep line used when the mode
    // is off.
    QCOMPARE(cardTexts("keepAwakeCard"), QStringList{QStringLiteral("Auto — ") + keepAwake.triggerReason()});
    QCOMPARE(cardTexts("autoKeepAwakeCard"), QStringList{QStringLiteral("AUTO")});
    // The hint left when a settings page does not open.
    m_panel->machine->work.opens = false;
    show(QStringLiteral("settingsButton"));
    QAccessibleInterface *open = accessibleIn(item(QStringLiteral("cameraRow/openButton")));
    // Presses through the accessibility action, the way a reader would.
    open->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const QString help = item(QStringLiteral("permissionHelp"))->property("text").toString();
    QVERIFY(!help.isEmpty());
    // The hint is read as the last text of the permissions card.
    QCOMPARE(cardTexts("permissionsCard").last(), help);
}

void TestScreenReader::slidersSayTheirUnit_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("description");
    // The system slider's description names only the amount; the per-row sliders also name what
    // they set.
    QTest::newRow("system volume") << "tab_sound" << "systemSlider" << "62 percent";
    QTest::newRow("kitchen") << "tab_sound" << "outputRow2/slider" << "Volume, 30 percent";
    QTest::newRow("built-in display") << "tab_screens" << "displayRow0/slider" << "Brightness, 62 percent";
}

// Qt 6.4 gives readers the bare number: the description says it with its unit.
void TestScreenReader::slidersSayTheirUnit()
{
    QFETCH(QString, page);
    QFETCH(QString, slider);
    QFETCH(QString, description);
    show(page);
    QAccessibleInterface *iface = accessibleIn(item(slider));
    QCOMPARE(iface->role(), QAccessible::Slider);
    QCOMPARE(iface->text(QAccessible::Description), description);
    // It follows the value.
    iface->valueInterface()->setCurrentValue(55);
    // The regex swaps each number for 55; for example, "Volume, 30 percent" becomes "Volume, 55
    // percent".
    QCOMPARE(iface->text(QAccessible::Description), description.replace(QRegularExpression("\\d+"), "55"));
}

void TestScreenReader::syncDisablesTheTicks()
{
    AudioOutputManager &audio = m_panel->delegate->audio();
    // Row 0 is accessible as a checkbox, and it is enabled and focusable before any sync.
    QAccessibleInterface *tick = accessibleIn(item(QStringLiteral("outputRow0")));
    QCOMPARE(tick->role(), QAccessible::CheckBox);
    QVERIFY(!tick->state().disabled);
    QVERIFY(tick->state().focusable);
    tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    audio.toggleSelected(QStringLiteral("bluez.kitchen"));
    const QSet<QString> ticked{QStringLiteral("builtin.speakers"), QStringLiteral("bluez.kitchen")};
    // After the toggle on row 0 and the direct toggle of the kitchen speaker, exactly these two
    // are ticked.
    QCOMPARE(audio.selected(), ticked);
    audio.startSync();
    QTRY_VERIFY(audio.isSyncing());
    // While syncing, the tick is disabled and drops out of focus but stays checked.
    QVERIFY(tick->state().disabled);
    QVERIFY(!tick->state().focusable);
    QVERIFY(tick->state().checked);
    // Its actions do nothing meanwhile.
    tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    tick->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Neither action changed the selection while syncing.
    QCOMPARE(audio.selected(), ticked);
    audio.stopSync();
    // The tick is enabled again once the sync stops.
    QTRY_VERIFY(!tick->state().disabled);
}

void TestScreenReader::actionsAreOnlyThoseThatWork_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("actions");
    // The expected lists are compared in order: controls that toggle list toggle first, then
    // press, then focus; plain buttons and tabs have no toggle.
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString focus = QAccessibleActionInterface::setFocusAction();
    QTest::newRow("button") << "tab_sound" << "settingsButton" << QStringList{press, focus};
    QTest::newRow("tab") << "tab_sound" << "tab_desk" << QStringList{press, focus};
    QTest::newRow("tick") << "tab_sound" << "outputRow1" << QStringList{toggle, press, focus};
    QTest::newRow("switch") << "tab_screens" << "syncSwitch" << QStringList{toggle, press, focus};
    QTest::newRow("desk button") << "tab_desk" << "lockButton" << QStringList{press, focus};
}

// Each action listed, once and only if it does something.
void TestScreenReader::actionsAreOnlyThoseThatWork()
{
    QFETCH(QString, page);
    QFETCH(QString, control);
    QFETCH(QStringList, actions);
    show(page);
    QAccessibleInterface *iface = accessibleIn(item(control));
    QVERIFY(iface && iface->actionInterface());
    QCOMPARE(iface->actionInterface()->actionNames(), actions);
}

void TestScreenReader::blackoutSaysOnOrOff()
{
    show(QStringLiteral("tab_screens"));
    QAccessibleInterface *blackout = accessibleIn(item(QStringLiteral("blackoutButton")));
    // The button reads this name.
    QCOMPARE(blackout->text(QAccessible::Name), QStringLiteral("Blackout Secondary"));
    // A check box: readers say a push button's checked state nowhere.
    QCOMPARE(blackout->role(), QAccessible::CheckBox);
    QVERIFY(!blackout->state().checked);
    blackout->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Toggling through the accessibility action really switches blackout on in the display
    // manager.
    QVERIFY(m_panel->delegate->displayManager().blackout());
    QVERIFY(blackout->state().checked);
    blackout->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Press flips the state back, just as toggle does.
    QVERIFY(!blackout->state().checked);
}

// With two pictures, eight pills: each says which picture it acts on.
void TestScreenReader::buttonsOfTwoPicturesCanBeToldApart()
{
    // Each picture row has four pills, Compress, JPG, PNG and Copy Text, so two pictures give
    // eight.
    addPictures(2);
    show(QStringLiteral("tab_pocket"));
    QStringList seen;
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(item(QStringLiteral("pocketCard")));
    for (QAccessibleInterface *iface : readable(card)) {
        if (iface->role() != QAccessible::Button)
            continue;
        // A button counts as told apart when its name and description together differ from every
        // other button's; the duplicate is printed if not.
        const QString said =
            iface->text(QAccessible::Name) + QStringLiteral(" / ") + iface->text(QAccessible::Description);
        QVERIFY2(!seen.contains(said), qPrintable(said));
        seen << said;
    }
    // Named after the staged copy of each picture.
    const QRegularExpression pill(QStringLiteral("^(Compress|JPG|PNG|Copy Text) / Pocket-.+\\.png$"));
    // All eight pills match, each paired with its picture's staged name.
    QCOMPARE(seen.filter(pill).size(), 8);
    // The test ends only once the pocket has no busy keys.
    QTRY_VERIFY(m_panel->delegate->pocket().busyKeys().isEmpty());
}

// A tab kept built while another shows is not in the tree at all, not even
// as an invisible object.
void TestScreenReader::hiddenPagesAreNotRead()
{
    const auto names = [this] {
        QStringList found;
        // Unlike readable, this walk takes every child, invisible ones included, so a hidden page
        // shows up if it is in the tree at all.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
            for (int i = 0; i < iface->childCount(); ++i) {
                if (QAccessibleInterface *child = iface->child(i)) {
                    found << child->text(QAccessible::Name);
                    walk(child);
                }
            }
        };
        walk(window());
        return found;
    };
    show(QStringLiteral("tab_desk"));
    // Each check is made only after show() has laid out the new page.
    QVERIFY(names().contains(QStringLiteral("Lock Keyboard")));
    show(QStringLiteral("tab_sound"));
    QVERIFY(names().contains(QStringLiteral("Sync Speakers")));
    // The Desk tab's button is gone once Sound is shown.
    QVERIFY(!names().contains(QStringLiteral("Lock Keyboard")));
    show(QStringLiteral("settingsButton"));
    // Opening the settings view removes the Sound tab's button too.
    QVERIFY(!names().contains(QStringLiteral("Sync Speakers")));
}

PANEL_TEST_MAIN(TestScreenReader)

#include "tst_screenreader.moc"
