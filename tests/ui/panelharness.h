#pragma once

// Drives the real panel on the simulated machine, drawn offscreen: finds
// items by objectName, clicks them and saves what the panel shows.
#include "platform/sim/simmachine.h"
#include "support/mactexts.h"
#include "tray/appdelegate.h"
#include "common/version.h"
#include "tray/panelwindow.h"

#include <QQuickItem>
#include <QTest>

class PanelHarness
{
public:
    // The panel tests check the original texts word for word; the demo's
    // own Linux words are checked where a test asks for them.
    enum class Texts { Mac, Linux };

    explicit PanelHarness(Texts texts = Texts::Mac) : machine(std::make_unique<SimMachine>())
    {
        if (texts == Texts::Mac)
            machine->platformTexts = macTexts();
    }

    // Starts the panel; set the machine up before.
    bool start()
    {
        delegate = std::make_unique<AppDelegate>(*machine);
        delegate->pocket().setDecoder(QStringLiteral(TAVLO_DECODE_HELPER));
        delegate->applicationDidFinishLaunching();
        return delegate->popover()->rootObject() && QTest::qWaitForWindowExposed(delegate->popover());
    }

    PanelWindow *window() const { return delegate->popover(); }

    // Walks the visual tree: items made by a Repeater are not QObject children.
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }

    QQuickItem *item(const QString &name) const
    {
        QQuickItem *found = find(window()->rootObject(), name);
        if (!found)
            qFatal("no item named %s", qPrintable(name));
        return found;
    }

    QString text(const QString &name) const { return item(name)->property("text").toString(); }

    void clickItem(QQuickItem *target, qreal xFraction = 0.5) const
    {
        const QPointF at = target->mapToScene(QPointF(target->width() * xFraction, target->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, at.toPoint());
        QCoreApplication::processEvents();
    }
    void click(const QString &name) const { clickItem(item(name)); }

    void save(const QString &file) const
    {
        const QString dir = qEnvironmentVariable("TAVLO_TEST_OUTPUT", QStringLiteral("."));
        window()->grabWindow().save(dir + u'/' + file);
    }

    std::unique_ptr<SimMachine> machine;
    std::unique_ptr<AppDelegate> delegate;
};

// A test's main: the software scene graph and a widgets application for the
// tray icon, as in Tavlo itself.
#define PANEL_TEST_MAIN(TestClass)                                                                                     \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);                                                  \
        QApplication app(argc, argv);                                                                                  \
        app.setQuitOnLastWindowClosed(false);                                                                          \
        app.setApplicationVersion(tavloVersion()); /* as the tray program does */                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
