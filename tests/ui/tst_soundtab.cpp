// The Sound tab, drawn offscreen over the simulated audio hardware.
#include "panelharness.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

// Registers the statically linked QML plugin, so the panel's QML types resolve when the harness
// loads the tab.
Q_IMPORT_QML_PLUGIN(TavloPlugin)

class TestSoundTab : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // Dropping the harness after each test discards the panel and its simulated machine, so faults
    // or hardware changes made in one test never reach the next.
    void cleanup() { m_panel.reset(); }
    void rowsDividersAndPercentages();
    void syncButtonBadgeAndFootnote();
    void noOutputs();
    void noSoundServer();
    void systemSliderDisabledWithoutSettableVolume();
    void quittingStopsTheSync();

private:
    // Row items are named outputRow plus the listing index; the built-in output sorts first, so
    // row 0 is the speakers, row 1 the DAC and row 2 the Bluetooth output.
    QQuickItem *inRow(int row, const QString &name)
    {
        return PanelHarness::find(m_panel->item(QStringLiteral("outputRow%1").arg(row)), name);
    }
    QString rowText(int row, const QString &name) { return inRow(row, name)->property("text").toString(); }
    // hw is the simulated hardware, inspected for writes, destroyed devices and the default
    // output; audio is the manager the delegate drives, read for selection, volumes and sync
    // state.
    SimAudio &hw() { return m_panel->machine->sound; }
    AudioOutputManager &audio() { return m_panel->delegate->audio(); }

    std::unique_ptr<PanelHarness> m_panel;
};

// Each test starts with three outputs: built-in speakers at 0.7 and a USB DAC at 0.29, both
// two-channel, plus a Bluetooth output. The speakers are made the default, so they are the system
// output. Tests may change this hardware before calling start.
void TestSoundTab::init()
{
    m_panel = std::make_unique<PanelHarness>();
    SimAudio &sound = m_panel->machine->sound;
    const AudioObjectID speakers = sound.addOutput("builtin", "Built-in Speakers", Audio::transportBuiltIn, 2, 0.7f).id;
    sound.addOutput("usb.dac", "Desk DAC", Audio::transportUSB, 2, 0.29f);
    SimAudio::Device &quiet = sound.addOutput("bt.kitchen", "Kitchen", Audio::transportBluetooth);
    // Marking every volume channel unreadable is what gives the Kitchen row its fallback
    // percentage.
    for (auto &c : quiet.outputVolume)
        c.readable = false;
    sound.defaultOutput = speakers;
}

void TestSoundTab::rowsDividersAndPercentages()
{
    // start builds the panel over the hardware prepared in init, so any changes to that hardware
    // must come before this call.
    QVERIFY(m_panel->start());
    QCOMPARE(rowText(0, "outputName"), QStringLiteral("Built-in Speakers"));
    // Device names come from the sound server: shown as text, never as markup.
    QCOMPARE(inRow(0, "outputName")->property("textFormat").toInt(), int(Qt::PlainText));
    // Only the row whose transport is built-in shows the label.
    QVERIFY(inRow(0, "builtInLabel")->isVisible());
    QVERIFY(!inRow(1, "builtInLabel")->isVisible());
    // The float nearest 0.7 shows 69%; 0.29 shows 28%; no volume shows 50%.
    QCOMPARE(rowText(0, "percent"), QStringLiteral("69%"));
    QCOMPARE(rowText(1, "percent"), QStringLiteral("28%"));
    QCOMPARE(rowText(2, "percent"), QStringLiteral("50%"));
    // Every row but the last shows a divider; with three rows, row 2 hides it.
    QVERIFY(inRow(0, "divider")->isVisible());
    QVERIFY(inRow(1, "divider")->isVisible());
    QVERIFY(!inRow(2, "divider")->isVisible());

    // The row slider of the unreadable output stores the value all the same.
    QQuickItem *slider = inRow(2, "slider");
    // The x is 7 plus 80% of the width less 14, that is 80% along a track inset 7 pixels at each
    // end; on a 214-pixel slider it lands at 7 + 0.8 × 200 = 167.
    QTest::mouseClick(m_panel->window(), Qt::LeftButton, {},
                      slider->mapToScene(QPointF(7 + 0.8 * (slider->width() - 14), slider->height() / 2)).toPoint());
    // The click lands on a whole pixel, hence the 0.01 tolerance; the shown percent must be the
    // stored value times 100 cut to an int.
    QVERIFY(qAbs(audio().volumes().value("bt.kitchen") - 0.8) < 0.01);
    QCOMPARE(rowText(2, "percent"), QStringLiteral("%1%").arg(int(audio().volumes().value("bt.kitchen") * 100)));

    // The system output's row moves the system slider.
    QQuickItem *row0 = inRow(0, "slider");
    // x = 7 is the start of the track, so the click sets the volume to 0.
    QTest::mouseClick(m_panel->window(), Qt::LeftButton, {},
                      row0->mapToScene(QPointF(7, row0->height() / 2)).toPoint());
    // The speakers are the default output, so their row writes the system volume and the separate
    // system slider follows.
    QCOMPARE(audio().systemVolume(), 0.0);
    QCOMPARE(m_panel->item("systemSlider")->property("value").toDouble(), 0.0);
    m_panel->save(QStringLiteral("sound-tab.png"));
}

void TestSoundTab::syncButtonBadgeAndFootnote()
{
    QVERIFY(m_panel->start());
    const QString explanation = m_panel->text("footnote");
    QVERIFY(explanation.startsWith(QLatin1String("Plays the same audio on every selected speaker.")));
    QCOMPARE(m_panel->text("syncBadgeText"), QStringLiteral("PICK 2+"));

    // With nothing selected, pressing sync only swaps the footnote for a prompt and starts
    // nothing.
    m_panel->click("syncButton");
    QCOMPARE(m_panel->text("footnote"), QStringLiteral("Select at least two outputs to sync."));

    // Selection is a set of UIDs, so the order of the two clicks does not matter.
    m_panel->clickItem(inRow(1, "tick"));
    m_panel->clickItem(inRow(0, "tick"));
    QCOMPARE(audio().selected(), (QSet<QString>{"builtin", "usb.dac"}));
    QCOMPARE(inRow(0, "tick")->property("color").value<QColor>(), QColor(10, 132, 255));
    m_panel->click("syncButton");
    QVERIFY(audio().isSyncing());
    QCOMPARE(m_panel->text("syncBadgeText"), QStringLiteral("LIVE"));
    QCOMPARE(m_panel->text("syncButtonText"), QStringLiteral("Stop Sync"));
    QCOMPARE(m_panel->item("syncButton")->property("color").value<QColor>(), QColor(255, 59, 48));
    QCOMPARE(m_panel->text("footnote"), QStringLiteral("Playing on 2 speakers at once."));
    // Ticks are locked while syncing; sliders are not.
    m_panel->clickItem(inRow(2, "tick"));
    QCOMPARE(audio().selected().size(), 2);
    QQuickItem *dacSlider = inRow(1, "slider");
    // Counting writes before the click proves the slider makes exactly one, and the last write's
    // target shows it went to the DAC itself, not to the aggregate.
    const qsizetype before = hw().writes.size();
    QTest::mouseClick(m_panel->window(), Qt::LeftButton, {},
                      dacSlider->mapToScene(QPointF(7 + 0.6 * (dacSlider->width() - 14), dacSlider->height() / 2)).toPoint());
    QVERIFY(qAbs(audio().volumes().value("usb.dac") - 0.6) < 0.01);
    QCOMPARE(rowText(1, "percent"), QStringLiteral("%1%").arg(int(audio().volumes().value("usb.dac") * 100)));
    QCOMPARE(hw().writes.size(), before + 1);
    QCOMPARE(hw().writes.last().object, hw().findUID("usb.dac")->id);
    // The system slider drives the aggregate, now the system output.
    QQuickItem *system = m_panel->item("systemSlider");
    QVERIFY(system->isEnabled());
    QTest::mouseClick(m_panel->window(), Qt::LeftButton, {},
                      system->mapToScene(QPointF(7 + 0.3 * (system->width() - 14), system->height() / 2)).toPoint());
    QVERIFY(qAbs(audio().systemVolume() - 0.3) < 0.01);
    QCOMPARE(hw().writes.last().object, audio().aggregateID());
    m_panel->save(QStringLiteral("sound-syncing.png"));

    // Stopping restores the button label and the explanation captured before the first click.
    m_panel->click("syncButton");
    QVERIFY(!audio().isSyncing());
    QCOMPARE(m_panel->text("syncButtonText"), QStringLiteral("Sync Speakers"));
    QCOMPARE(m_panel->text("footnote"), explanation);

    // A failed start leaves its message in place of the explanation.
    hw().fault = [](SimAudio::Op op, AudioObjectID object, const AudioPropertyAddress &a) {
        return op == SimAudio::Op::Set && object == Audio::systemObject && a.selector == Audio::defaultOutputDevice ? 1
                                                                                                                    : 0;
    };
    m_panel->click("syncButton");
    QCOMPARE(m_panel->text("footnote"), QStringLiteral("Couldn't switch the system output."));
}

// Clearing the device list and the default output before start gives the empty state; the server
// still answers, so the status line stays hidden and the sync button still shows, only prompting
// when pressed.
void TestSoundTab::noOutputs()
{
    m_panel->machine->sound.devices.clear();
    m_panel->machine->sound.defaultOutput = 0;
    QVERIFY(m_panel->start());
    QVERIFY(m_panel->item("noOutputs")->isVisible());
    QCOMPARE(m_panel->text("noOutputs"), QStringLiteral("No output devices found"));
    QVERIFY(!m_panel->item("serverStatus")->isVisible());
    QVERIFY(m_panel->item("syncButton")->isVisible());
    m_panel->click("syncButton");
    QCOMPARE(m_panel->text("footnote"), QStringLiteral("Select at least two outputs to sync."));
}

void TestSoundTab::noSoundServer()
{
    // Every request refused as no server is there: the tab says so and
    // offers nothing that can't work.
    hw().fault = [](SimAudio::Op, AudioObjectID, const AudioPropertyAddress &) { return Audio::notRunning; };
    QVERIFY(m_panel->start());
    QCOMPARE(m_panel->item("noOutputs")->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(m_panel->text("noOutputs"), QStringLiteral("No outputs without a sound server"));
    QVERIFY(m_panel->item("serverStatus")->isVisible());
    QCOMPARE(m_panel->text("serverStatus"), QStringLiteral("No sound server answers. Tavlo connects when one starts."));
    // Neither control is enabled, and pressing sync must leave the footnote exactly as it was.
    QVERIFY(!m_panel->item("systemSlider")->isEnabled());
    QVERIFY(!m_panel->item("syncButton")->isEnabled());
    const QString footnote = m_panel->text("footnote");
    m_panel->click("syncButton");
    QCOMPARE(m_panel->text("footnote"), footnote);
    m_panel->save(QStringLiteral("sound-no-server.png"));

    // The server comes: the rows and the controls are back.
    hw().fault = nullptr;
    // Clearing the fault and resetting the simulation stands for a server starting; the checks
    // after it pass without a second start call, so the tab must reconnect on its own.
    hw().reset();
    QVERIFY(!m_panel->item("serverStatus")->isVisible());
    QVERIFY(!m_panel->item("noOutputs")->isVisible());
    QVERIFY(m_panel->item("systemSlider")->isEnabled());
    QVERIFY(m_panel->item("syncButton")->isEnabled());
    QCOMPARE(rowText(0, "outputName"), QStringLiteral("Built-in Speakers"));
}

void TestSoundTab::systemSliderDisabledWithoutSettableVolume()
{
    // Row 0's device, the default, keeps readable volume but none of its channels can be set,
    // which alone disables the system slider.
    for (auto &c : hw().devices[0].outputVolume)
        c.settable = false;
    QVERIFY(m_panel->start());
    QVERIFY(!m_panel->item("systemSlider")->isEnabled());
}

// Starts the sync through the manager without the UI, then calls the delegate's termination hook,
// which must destroy exactly the aggregate and make the built-in speakers the default again.
void TestSoundTab::quittingStopsTheSync()
{
    QVERIFY(m_panel->start());
    audio().setSelected({"builtin", "usb.dac"});
    audio().startSync();
    QVERIFY(audio().isSyncing());
    // Captured before termination, since the aggregate is destroyed by it.
    const AudioObjectID aggregate = audio().aggregateID();
    m_panel->delegate->applicationWillTerminate();
    QCOMPARE(hw().destroyed, QList<AudioObjectID>{aggregate});
    QCOMPARE(hw().defaultOutput, hw().findUID("builtin")->id);
}

// The harness macro supplies main for this class.
PANEL_TEST_MAIN(TestSoundTab)
#include "tst_soundtab.moc"
