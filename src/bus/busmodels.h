#pragma once

#include <QObject>

class ActiveDisplays;
class AudioOutputManager;
class ContentState;
class DisplayManager;
class FilePocket;
class InputMuteManager;
class KeepAwakeManager;
class KeyboardLockManager;
struct PlatformTexts;

// The panel as the bus service reaches it; the tray program hands in its own.
class PanelControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isShown() const = 0;
    // Opens the panel when it is closed, closes it when it is open.
    virtual void toggle() = 0;

signals:
    // The panel is about to show, or has closed.
    void shownChanged();
};

// What the bus service acts on: the models the panel shows, and the panel.
struct BusModels
{
    DisplayManager &displays;
    ActiveDisplays &screens;
    AudioOutputManager &audio;
    KeepAwakeManager &keepAwake;
    KeyboardLockManager &keyboardLock;
    InputMuteManager &inputMute;
    FilePocket &pocket;
    ContentState &content;
    PanelControl &panel;
    const PlatformTexts &texts;
};
