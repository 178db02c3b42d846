/*
 * Serves the panel over D-Bus: Show, Hide and Toggle open or close the popover and pick its tab,
 * and the properties Visible and Tab report what is on screen. Each method hands its work to
 * BusService::accept, which runs it only once the caller's user is confirmed and answers later, so
 * the maps these methods return are not what the caller receives. state() is registered as the
 * property snapshot, and any tab, settings-view or popover signal asks the service to compare and
 * announce.
 */
#include "buspanel.h"

#include "appdelegate.h"
#include "busservice.h"
#include "panelwindow.h"

BusPanel::BusPanel(BusService &service, AppDelegate &app) : QDBusAbstractAdaptor(&service), m_service(service), m_app(app)
{
    // Signals are not relayed automatically: property changes leave as PropertiesChanged, sent by
    // the service from the snapshot.
    setAutoRelaySignals(false);
    m_service.watchProperties(interfaceName, [this] { return state(); });
    const auto changed = [this] { m_service.changed(interfaceName); };
    connect(&app.contentState(), &ContentState::activeTabChanged, this, changed);
    connect(&app.contentState(), &ContentState::showSettingsChanged, this, changed);
    connect(&app, &AppDelegate::panelShowing, this, changed);
    connect(&app, &AppDelegate::panelClosed, this, changed);
}

bool BusPanel::visible() const
{
    return m_app.popover() && m_app.popover()->isShown();
}

QString BusPanel::tab() const
{
    const ContentState &content = m_app.contentState();
    // While the settings view is open, Tab reads "settings" whichever tab is selected beneath it.
    return content.showSettings() ? QStringLiteral("settings") : TavloTab::rawValue(content.activeTab());
}

QVariantMap BusPanel::state() const
{
    return {{QStringLiteral("Visible"), visible()}, {QStringLiteral("Tab"), tab()}};
}

// An empty name keeps the current tab and view. On an unknown name the call has already been
// answered with an error, and false tells the caller to stop without replying again.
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
    m_app.contentState().closeSettings();
    if (*tab != m_app.contentState().activeTab())
        m_app.contentState().selectTab(*tab);
    return true;
}

QVariantMap BusPanel::Show(const QString &tab)
{
    m_service.accept([this, tab](const BusCall &call) {
        if (!select(call, tab))
            return;
        // Opens only a hidden panel, so Show on a shown panel just changes the tab.
        if (!visible())
            m_app.togglePopover();
        // The reply carries the state read right after the change.
        call.reply({state()});
    });
    return {};
}

QVariantMap BusPanel::Hide()
{
    m_service.accept([this](const BusCall &call) {
        if (visible())
            m_app.togglePopover();
        call.reply({state()});
    });
    return {};
}

QVariantMap BusPanel::Toggle(const QString &tab)
{
    m_service.accept([this, tab](const BusCall &call) {
        // Closes only when no tab is named or the named one is already showing. For example, with
        // the panel open on "sound", Toggle("screens") switches to screens and leaves it open.
        if (visible() && (tab.isEmpty() || tab == this->tab())) {
            m_app.togglePopover();
        } else {
            if (!select(call, tab))
                return;
            if (!visible())
                m_app.togglePopover();
        }
        call.reply({state()});
    });
    return {};
}
