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
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)

public:
    explicit ContentState(LoginItemManager &loginItem, QObject *parent = nullptr);

    TavloTab::Tab activeTab() const { return m_activeTab; }
    bool showSettings() const { return m_showSettings; }
    bool pocketTargeted() const { return m_pocketTargeted; }
    int permTick() const { return m_permTick; }
    QVariantList tabs() const;

    // The models a tab refreshes when it is selected, in call order.
    void setTabRefresh(TavloTab::Tab tab, QList<std::function<void()>> calls);

    Q_INVOKABLE void selectTab(TavloTab::Tab tab);
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void closeSettings();
    Q_INVOKABLE void recheckPermissions();
    void setPocketTargeted(bool targeted);

signals:
    void activeTabChanged();
    void showSettingsChanged();
    void pocketTargetedChanged();
    void permTickChanged();

private:
    LoginItemManager &m_loginItem;
    QHash<TavloTab::Tab, QList<std::function<void()>>> m_tabRefresh;
    TavloTab::Tab m_activeTab = TavloTab::Sound;
    bool m_showSettings = false;
    bool m_pocketTargeted = false;
    int m_permTick = 0;
};
