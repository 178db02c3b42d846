// The Screens tab, drawn offscreen over the simulated displays.
#include "panelharness.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavloPlugin)

class TestScreensTab : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_panel.reset(); }
    void rowsShowNameBadgeAndTruncatedPercent();
    void sliderSetsTheDisplay();
    void blackoutButtonShowsItsState();
    void noDisplays();
    void openingRunsLiveUpdatesAndClosingStopsThem();
    void plugWhileOpenShowsTheDisplay();

private:
    void showScreens()
    {
        m_panel->click(QStringLiteral("tab_screens"));
        QCOMPARE(m_panel->delegate->contentState().activeTab(), TavloTab::Screens);
        // The DDC levels come from the DDC queue.
        m_panel->delegate->displayManager().waitForDDC();
    }
    QQuickItem *inRow(int row, const QString &name)
    {
        return PanelHarness::find(m_panel->item(QStringLiteral("displayRow%1").arg(row)), name);
    }

    std::unique_ptr<PanelHarness> m_panel;
};

void TestScreensTab::init()
{
    m_panel = std::make_unique<PanelHarness>();
    m_panel->machine->addDemoHardware();
    m_panel->machine->displays.api.sleep = [](std::chrono::milliseconds) {};
    m_panel->machine->displays.find(2)->monitor->setDelay(std::chrono::milliseconds(0));
    m_panel->machine->displays.find(1)->level = 0.999f;
    m_panel->machine->displays.displays[2].name =
        QStringLiteral("A monitor with a very long name that will never fit on one line of the panel");
    QVERIFY(m_panel->start());
}

void TestScreensTab::rowsShowNameBadgeAndTruncatedPercent()
{
    showScreens();
    const struct {
        const char *badge;
        const char *percent;
    } rows[] = {{"System", "99%"}, {"DDC", "40%"}, {"Software", "100%"}, {"DDC", "80%"}}; // never dimmed: 100%
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(inRow(i, QStringLiteral("badge"))->property("text").toString(), QLatin1String(rows[i].badge));
        QCOMPARE(inRow(i, QStringLiteral("percent"))->property("text").toString(), QLatin1String(rows[i].percent));
    }
    // The long name is cut to one line and the percentages stay in their column.
    QQuickItem *longName = inRow(2, QStringLiteral("displayName"));
    QVERIFY(longName->property("truncated").toBool());
    QCOMPARE(longName->property("lineCount").toInt(), 1);
    // A monitor's name is the monitor's to choose: shown as text, never as markup.
    QCOMPARE(longName->property("textFormat").toInt(), int(Qt::PlainText));
    const qreal right0 = inRow(0, QStringLiteral("percent"))->mapToScene({34, 0}).x();
    QCOMPARE(inRow(2, QStringLiteral("percent"))->mapToScene({34, 0}).x(), right0);
    QCOMPARE(inRow(0, QStringLiteral("percent"))->width(), 34.0);
    m_panel->save(QStringLiteral("screens-tab.png"));
}

void TestScreensTab::sliderSetsTheDisplay()
{
    showScreens();
    // A click three quarters along the software display's slider.
    QQuickItem *slider = inRow(2, QStringLiteral("slider"));
    const qreal knob = 14;
    const qreal x = knob / 2 + 0.75 * (slider->width() - knob);
    const QPointF at = slider->mapToScene(QPointF(x, slider->height() / 2));
    QTest::mouseClick(m_panel->window(), Qt::LeftButton, {}, at.toPoint());
    const double level = m_panel->delegate->displayManager().displays()[2].brightness;
    QVERIFY2(std::abs(level - 0.75) < 0.01, qPrintable(QString::number(level)));
    QVERIFY(std::abs(m_panel->machine->displays.find(3)->transferMax - 0.75f) < 0.01f);
    QCOMPARE(inRow(2, QStringLiteral("percent"))->property("text").toString(),
             QStringLiteral("%1%").arg(int(level * 100)));

    // With sync on, every slider follows.
    m_panel->click(QStringLiteral("syncSwitch"));
    QVERIFY(m_panel->delegate->displayManager().syncEnabled());
    const QPointF low = slider->mapToScene(QPointF(knob / 2, slider->height() / 2));
    QTest::mouseClick(m_panel->window(), Qt::LeftButton, {}, low.toPoint());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(inRow(i, QStringLiteral("percent"))->property("text").toString(), QStringLiteral("0%"));
}

void TestScreensTab::blackoutButtonShowsItsState()
{
    showScreens();
    QQuickItem *button = m_panel->item(QStringLiteral("blackoutButton"));
    const QColor dim = button->property("color").value<QColor>();
    m_panel->click(QStringLiteral("blackoutButton"));
    QVERIFY(m_panel->delegate->displayManager().blackout());
    QCOMPARE(button->property("color").value<QColor>(), QColor(255, 59, 48));
    QCOMPARE(inRow(1, QStringLiteral("percent"))->property("text").toString(), QStringLiteral("0%"));
    m_panel->save(QStringLiteral("screens-blackout.png"));
    m_panel->click(QStringLiteral("blackoutButton"));
    QCOMPARE(button->property("color").value<QColor>(), dim);
    QCOMPARE(inRow(1, QStringLiteral("percent"))->property("text").toString(), QStringLiteral("40%"));

    // With Sync Displays on, the secondaries stay dark through the live
    // ticks and a tab switch: the ramp and the silent monitor too.
    m_panel->click(QStringLiteral("syncSwitch"));
    m_panel->click(QStringLiteral("blackoutButton"));
    m_panel->machine->manualClock.advance(std::chrono::milliseconds(1000));
    m_panel->click(QStringLiteral("tab_sound"));
    showScreens();
    m_panel->machine->manualClock.advance(std::chrono::milliseconds(1000));
    QCOMPARE(button->property("color").value<QColor>(), QColor(255, 59, 48));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(inRow(i, QStringLiteral("percent"))->property("text").toString(), QStringLiteral("0%"));
    QCOMPARE(m_panel->machine->displays.find(3)->transferMax, 0.0f);
}

void TestScreensTab::noDisplays()
{
    m_panel->machine->displays.displays.clear();
    showScreens();
    QVERIFY(m_panel->item(QStringLiteral("noDisplays"))->isVisible());
    QCOMPARE(m_panel->text(QStringLiteral("noDisplays")), QStringLiteral("No displays found"));
    QVERIFY(m_panel->item(QStringLiteral("syncCard"))->isVisible());
    // The button still flips with nothing to black out.
    m_panel->click(QStringLiteral("blackoutButton"));
    QVERIFY(m_panel->delegate->displayManager().blackout());
}

void TestScreensTab::openingRunsLiveUpdatesAndClosingStopsThem()
{
    DisplayManager &dm = m_panel->delegate->displayManager();
    QVERIFY(dm.liveUpdatesRunning()); // the panel opened at start
    m_panel->delegate->togglePopover();
    QVERIFY(!dm.liveUpdatesRunning());
    QCOMPARE(m_panel->machine->manualClock.activeTimers(), 0);

    // Opening refreshes the displays before showing them.
    m_panel->machine->displays.find(1)->level = 0.3f;
    m_panel->delegate->togglePopover();
    QVERIFY(dm.liveUpdatesRunning());
    QCOMPARE(m_panel->machine->manualClock.activeTimers(), 1);
    QCOMPARE(dm.displays()[0].brightness, double(0.3f));
    // The keys move the panel's backlight while the tab is shown: nothing
    // but the next tick shows it.
    showScreens();
    m_panel->machine->displays.find(1)->level = 0.55f;
    m_panel->machine->manualClock.advance(std::chrono::milliseconds(499));
    QCOMPARE(inRow(0, QStringLiteral("percent"))->property("text").toString(), QStringLiteral("30%"));
    m_panel->machine->manualClock.advance(std::chrono::milliseconds(1));
    QCOMPARE(inRow(0, QStringLiteral("percent"))->property("text").toString(), QStringLiteral("55%"));
}
void TestScreensTab::plugWhileOpenShowsTheDisplay()
{
    // A monitor comes while the panel is open: its row appears without a
    // reopening. With the panel closed nothing is read until it opens.
    showScreens();
    SimMachine &machine = *m_panel->machine;
    DisplayManager &dm = m_panel->delegate->displayManager();
    SimDisplays::Display plugged;
    plugged.number = 9;
    plugged.name = QStringLiteral("Plugged");
    machine.displays.displays.append(plugged);
    machine.displayCount.setCount(5);
    QCOMPARE(dm.displays().size(), 5);
    QCOMPARE(inRow(4, QStringLiteral("displayName"))->property("text").toString(), QStringLiteral("Plugged"));

    m_panel->delegate->togglePopover();
    machine.displays.displays.removeLast();
    machine.displayCount.setCount(4);
    QCOMPARE(dm.displays().size(), 5);
    m_panel->delegate->togglePopover();
    QCOMPARE(dm.displays().size(), 4);
}

PANEL_TEST_MAIN(TestScreensTab)
#include "tst_screenstab.moc"
