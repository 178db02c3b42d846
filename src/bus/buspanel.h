#pragma once

#include <QDBusAbstractAdaptor>
#include <QVariantMap>

class BusCall;
class ContentState;
class PanelControl;
class BusService;

// com.tavlo.Tavlo.Panel: the panel itself. A tab is "sound", "screens",
// "desk" or "pocket"; an empty one leaves the panel on the tab it has. The
// Tab property reads "settings" while the settings view shows.
class BusPanel : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavlo.Tavlo.Panel")
    Q_PROPERTY(bool Visible READ visible)
    Q_PROPERTY(QString Tab READ tab)

public:
    static inline const QString interfaceName = QStringLiteral("com.tavlo.Tavlo.Panel");

    BusPanel(BusService &service, PanelControl &panel, ContentState &content);

    bool visible() const;
    QString tab() const;

public slots:
    // Each returns visible and tab as they are after the call.
    QVariantMap Show(const QString &tab);
    QVariantMap Hide();
    // Closes the panel when it is open on the tab asked for (or on any, when
    // none is), else opens it on that tab.
    QVariantMap Toggle(const QString &tab);

private:
    QVariantMap state() const;
    // Selects the tab named; false (and the caller answered) for a bad name.
    bool select(const BusCall &call, const QString &tab);

    BusService &m_service;
    PanelControl &m_panel;
    ContentState &m_content;
};
