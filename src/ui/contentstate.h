#pragma once

#include "tavlotab.h"

#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class LoginItemManager;

// The panel frame's own state: the active tab, the settings flag, the
// drop-hover flag and the permissions recheck counter. It lives as long as
// the panel, so closing and reopening keeps the tab and the settings view.
class ContentState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(TavloTab::Tab activeTab READ activeTab NOTIFY activeTabChanged)
    Q_PROPERTY(bool showSettings READ showSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool pocketTargeted READ pocketTargeted WRITE setPocketTargeted NOTIFY pocketTargetedChanged)
    Q_PROPERTY(int permTick READ permTick NOTIFY permTickChanged)
    Q_PROPERTY(int modelTick READ modelTick NOTIFY modelTickChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString activeView READ activeView NOTIFY activeTabChanged)
    Q_PROPERTY(QString settingsNote READ settingsNote NOTIFY settingsNoteChanged)

public:
    explicit ContentState(LoginItemManager &loginItem, QObject *parent = nullptr);

    TavloTab::Tab activeTab() const { return m_activeTab; }
    bool showSettings() const { return m_showSettings; }
    bool pocketTargeted() const { return m_pocketTargeted; }
    int permTick() const { return m_permTick; }
    // Raised once after any change that the observed models publish (a burst
    // of them, like the refreshes of an opening, counts once): what the
    // panel reads straight from the platform is read again then.
    int modelTick() const { return m_modelTick; }
    // The tab table's rows, for the tab bar.
    QVariantList tabs() const;
    // The QML type that shows the active tab.
    QString activeView() const { return TavloTab::view(m_activeTab); }

    // The models a tab refreshes when it is selected, in call order.
    void setTabRefresh(TavloTab::Tab tab, QList<std::function<void()>> calls);

    Q_INVOKABLE void selectTab(TavloTab::Tab tab);
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void closeSettings();
    Q_INVOKABLE void recheckPermissions();
    void setPocketTargeted(bool targeted);
    // What the settings view says about the saved settings: empty while all
    // is well, else that they were set aside or can't be saved.
    QString settingsNote() const { return m_settingsNote; }
    void setSettingsNote(const QString &note);
    // Every signal the model itself declares counts as a change.
    void observe(QObject *model);

signals:
    void activeTabChanged();
    void showSettingsChanged();
    void pocketTargetedChanged();
    void permTickChanged();
    void modelTickChanged();
    void settingsNoteChanged();

private slots:
    void noteModelChange();

private:
    LoginItemManager &m_loginItem;
    QHash<TavloTab::Tab, QList<std::function<void()>>> m_tabRefresh;
    TavloTab::Tab m_activeTab = TavloTab::Sound;
    bool m_showSettings = false;
    bool m_pocketTargeted = false;
    int m_permTick = 0;
    int m_modelTick = 0;
    bool m_modelTickPending = false;
    QString m_settingsNote;
};
