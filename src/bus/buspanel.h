#pragma once

#include "busfacet.h"

#include <QVariantMap>

class ContentState;
class PanelControl;

// com.tavlo.Tavlo.Panel (interfaces/com.tavlo.Tavlo.Panel.xml): the panel
// itself.
class BusPanel : public BusFacet
{
public:
    BusPanel(BusObject &object, PanelControl &panel, ContentState &content);

    QVariantMap properties() const;

    QVariantMap Show(const QString &tab);
    QVariantMap Hide();
    QVariantMap Toggle(const QString &tab);

private:
    QString tab() const;
    // Selects the tab named; false (and the caller answered) for a bad name.
    bool select(const BusCall &call, const QString &tab);

    PanelControl &m_panel;
    ContentState &m_content;
};
