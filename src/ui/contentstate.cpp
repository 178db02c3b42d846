/*
 * Keeps the panel's state for QML: the active tab, the settings flag, the drop-hover flag and two
 * counters. selectTab runs the refresh calls that setTabRefresh stored for the new tab. observe
 * connects each signal a model declares to noteModelChange, which folds a burst of them into a
 * single queued increase of modelTick.
 */
#include "contentstate.h"

#include "startup/loginitemmanager.h"

#include <QMetaMethod>
#include <QVariantMap>

ContentState::ContentState(LoginItemManager &loginItem, QObject *parent) : QObject(parent), m_loginItem(loginItem) {}

QVariantList ContentState::tabs() const
{
    // Made once: QML reads the whole list again for each element it takes.
    static const QVariantList list = [] {
        QVariantList rows;
        for (TavloTab::Tab tab : TavloTab::allCases) {
            rows.append(QVariantMap{{QStringLiteral("tab"), int(tab)},
                                    {QStringLiteral("id"), TavloTab::rawValue(tab)},
                                    {QStringLiteral("label"), TavloTab::label(tab)},
                                    {QStringLiteral("symbol"), TavloTab::symbol(tab)},
                                    {QStringLiteral("view"), TavloTab::view(tab)}});
        }
        return rows;
    }();
    return list;
}

void ContentState::setTabRefresh(TavloTab::Tab tab, QList<std::function<void()>> calls)
{
    m_tabRefresh.insert(tab, std::move(calls));
}

void ContentState::selectTab(TavloTab::Tab tab)
{
    // QML passes any number.
    if (tab == m_activeTab || tab < 0 || tab >= int(TavloTab::allCases.size()))
        return;
    m_activeTab = tab;
    emit activeTabChanged();
    // Runs after activeTabChanged; a tab with nothing registered gets an empty list.
    const auto calls = m_tabRefresh.value(tab);
    for (const auto &call : calls)
        call();
}

void ContentState::openSettings()
{
    // The login item is refreshed on every open, even when settings are already showing.
    m_loginItem.refresh();
    if (!m_showSettings) {
        m_showSettings = true;
        emit showSettingsChanged();
    }
}

void ContentState::closeSettings()
{
    if (m_showSettings) {
        m_showSettings = false;
        emit showSettingsChanged();
    }
}

void ContentState::recheckPermissions()
{
    // The value itself means nothing; raising it makes QML bindings that read permTick evaluate
    // again.
    ++m_permTick;
    emit permTickChanged();
}

void ContentState::setPocketTargeted(bool targeted)
{
    if (m_pocketTargeted != targeted) {
        m_pocketTargeted = targeted;
        emit pocketTargetedChanged();
    }
}

void ContentState::observe(QObject *model)
{
    const QMetaObject *meta = model->metaObject();
    // The slot is found by its signature because connect is called with QMetaMethod values here.
    const QMetaMethod note = staticMetaObject.method(staticMetaObject.indexOfSlot("noteModelChange()"));
    // Starting past QObject's own methods skips signals such as destroyed and objectNameChanged;
    // signals from every class between QObject and the model still count.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            connect(model, meta->method(i), this, note);
    }
}

void ContentState::noteModelChange()
{
    // Five signals in one pass of the event loop make a single increase: the first queues the
    // lambda and the rest return here until it has run.
    if (m_modelTickPending)
        return;
    m_modelTickPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_modelTickPending = false;
            ++m_modelTick;
            emit modelTickChanged();
        },
        Qt::QueuedConnection);
}

void ContentState::setSettingsNote(const QString &note)
{
    // Setting the same note again emits nothing.
    if (note == m_settingsNote)
        return;
    m_settingsNote = note;
    emit settingsNoteChanged();
}
