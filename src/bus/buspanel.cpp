/*
 * Exposes the panel's visibility and its tab over the bus. Each method defers its work through
 * answerLater, adjusts ContentState and PanelControl, and replies with properties(). A change of
 * tab, settings view or visibility calls changed(), so property watchers are told.
 */
#include "buspanel.h"

#include "busmodels.h"
#include "common/buskeys.h"
#include "common/tabnames.h"
#include "ui/contentstate.h"

BusPanel::BusPanel(BusObject &object, PanelControl &panel, ContentState &content)
    : BusFacet(object), m_panel(panel), m_content(content)
{
    const auto published = [this] { changed(); };
    QObject::connect(&content, &ContentState::activeTabChanged, context(), published);
    QObject::connect(&content, &ContentState::showSettingsChanged, context(), published);
    QObject::connect(&panel, &PanelControl::shownChanged, context(), published);
}

// The methods answer with the properties too.
QVariantMap BusPanel::properties() const
{
    return {{BusKeys::visible, m_panel.isShown()}, {BusKeys::tab, tab()}};
}

QString BusPanel::tab() const
{
    // While settings are open, the tab reported is the settings name, not the active tab
    // underneath.
    return m_content.showSettings() ? QString::fromUtf16(TabNames::settings)
                                    : TavloTab::rawValue(m_content.activeTab());
}

bool BusPanel::select(const BusCall &call, const QString &name)
{
    // An empty name keeps whatever tab is current.
    if (name.isEmpty())
        return true;
    const auto tab = TavloTab::fromRawValue(name);
    if (!tab) {
        call.fail(BusCall::invalidArgs,
                  QStringLiteral("no tab \"%1\"; one of %2").arg(name, TabNames::list().join(QStringLiteral(", "))));
        return false;
    }
    // A tab asked for is shown, also from the settings view.
    m_content.closeSettings();
    if (*tab != m_content.activeTab())
        m_content.selectTab(*tab);
    return true;
}

QVariantMap BusPanel::Show(const QString &tab)
{
    answerLater([this, tab](const BusCall &call) {
        if (!select(call, tab))
            return;
        if (!m_panel.isShown())
            m_panel.toggle();
        call.reply({properties()});
    });
    // Over the bus this value is never sent, because the reply was made delayed; call.reply sends
    // the real answer.
    return {};
}

QVariantMap BusPanel::Hide()
{
    answerLater([this](const BusCall &call) {
        if (m_panel.isShown())
            m_panel.toggle();
        call.reply({properties()});
    });
    return {};
}

QVariantMap BusPanel::Toggle(const QString &tab)
{
    answerLater([this, tab](const BusCall &call) {
        // Hides only when shown and the tab asked for is empty or already the one reported. For
        // example, shown on tab A, Toggle("B") switches to B and stays shown.
        if (m_panel.isShown() && (tab.isEmpty() || tab == this->tab())) {
            m_panel.toggle();
        } else {
            if (!select(call, tab))
                return;
            if (!m_panel.isShown())
                m_panel.toggle();
        }
        call.reply({properties()});
    });
    return {};
}
