#pragma once

#include <QMargins>

class QWindow;

// A small panel that floats above the other windows on every desktop and
// offers no control to close, minimise, maximise or resize it: a bordered
// window without a title bar, kept off task bars like the windows below.
// Window managers forget such wishes when a window is hidden, so this is
// called before every showing. Nothing happens outside X11.
void keepPanelFloating(QWindow &window);

// Keeps a window that belongs to the tray icon or lies over the desktop out
// of task bars, pagers and window switchers. Called before every showing,
// for the same reason. Nothing happens outside X11.
void keepOffTaskbars(QWindow &window);

// Tells the window manager which margins of the window are its shadow, so
// that it keeps only the rest clear of the desktop's bars and the screen's
// edges (no margins: the whole window). Nothing happens outside X11.
void setShadowMargins(QWindow &window, const QMargins &margins);

// Whether the keyboard goes to the window, as the X server has it now (Qt
// is not told of every change: a window hidden with the keyboard still
// counts as active). True outside X11.
bool hasKeyboardFocus(QWindow &window);
// Gives the window the keyboard at once, as a menu takes it: for a popover
// the user just asked for, which a window manager's focus rules may
// otherwise leave without it. Nothing happens outside X11.
void takeKeyboardFocus(QWindow &window);
