// The floor: the least Qt Quick tray program with a panel like Tavlo's (a
// tray icon, one 340 x 480 window with four tabs, sliders, a switch and a
// list), drawn by the software scene graph and handing back its caches when
// hidden. bench/floor.sh measures Tavlo against it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickView>
#include <QSystemTrayIcon>
#include <QTimer>

#include <malloc.h>

namespace {

QIcon sliders()
{
    QIcon icon;
    for (int px : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(px, px);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(240, 240, 240), px / 11.0, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(px * 0.12, px * (0.25 + 0.25 * i)), QPointF(px * 0.88, px * (0.25 + 0.25 * i)));
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("floor"));
    app.setQuitOnLastWindowClosed(false);

    QSystemTrayIcon icon(sliders());
    icon.show();

    QQuickView view;
    view.setTitle(QStringLiteral("Floor"));
    view.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(340, 480);
    view.setColor(QColor(31, 31, 33));

    // The same line as Tavlo's panel logs, for the same script.
    QElapsedTimer showing;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (showing.isValid()) {
            std::fprintf(stderr, "panel visible %.2f ms after the request\n", showing.nsecsElapsed() / 1e6);
            showing.invalidate();
        }
    });
    QObject::connect(&icon, &QSystemTrayIcon::activated, &view, [&](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger)
            return;
        if (view.isVisible()) {
            view.hide();
            QTimer::singleShot(0, &view, [&] {
                view.releaseResources();
                view.engine()->collectGarbage();
                malloc_trim(0);
            });
            return;
        }
        showing.start();
        const QRect at = icon.geometry();
        view.setPosition(at.isValid() ? QPoint(at.right() - 340, at.bottom() + 4) : QPoint(100, 100));
        view.show();
        view.raise();
        view.requestActivate();
    });

    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Floor/Floor.qml")));
    return app.exec();
}
