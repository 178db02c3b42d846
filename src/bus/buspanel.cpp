#include "buspanel.h"

#include "busmodels.h"
#include "busservice.h"
#include "ui/contentstate.h"

BusPanel::BusPanel(BusService &service, PanelControl &panel, ContentState &content)
    : QDBusAbstractAdaptor(&service), m_service(service), m_panel(panel), m_content(content)
{
    setAutoRelaySignals(false);
    m_service.watchProperties(interfaceName, [this] { return state(); });
    const auto changed = [this] { m_service.changed(interfaceName); };
    connect(&content, &ContentState::activeTabChanged, this, changed);
    connect(&content, &ContentState::showSettingsChanged, this, changed);
    connect(&panel, &PanelControl::shownChanged, this, changed);
}

bool BusPanel::visible() const
{
    return m_panel.isShown();
}

QString BusPanel::tab() const
{
    const ContentState &content = m_content;
    return content.showSettings() ? QStringLiteral("settings") : TavloTab::rawValue(content.activeTab());
}

QVariantMap BusPanel::state() const
{
    return {{QStringLiteral("Visible"), visible()}, {QStringLiteral("Tab"), tab()}};
}

bool BusPanel::select(const BusCall &call, const QString &name)
{
    if (name.isEmpty())
        return true;
    const auto tab = TavloTab::fromRawValue(name);
    if (!tab) {
        call.fail(BusCall::invalidArgs, QStringLiteral("no tab \"%1\"; one of sound, screens, desk, pocket").arg(name));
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
    m_service.accept([this, tab](const BusCall &call) {
        if (!select(call, tab))
            return;
        if (!visible())
            m_panel.toggle();
        call.reply({state()});
    });
    return {};
}

QVariantMap BusPanel::Hide()
{
    m_service.accept([this](const BusCall &call) {
        if (visible())
            m_panel.toggle();
        call.reply({state()});
    });
    return {};
}

QVariantMap BusPanel::Toggle(const QString &tab)
{
    m_service.accept([this, tab](const BusCall &call) {
        if (visible() && (tab.isEmpty() || tab == this->tab())) {
            m_panel.toggle();
        } else {
            if (!select(call, tab))
                return;
            if (!visible())
                m_panel.toggle();
        }
        call.reply({state()});
    });
    return {};
}
