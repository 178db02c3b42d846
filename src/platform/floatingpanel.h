#pragma once

class QWindow;

// A small panel that floats above the other windows on every desktop and
// offers no control to close, minimise, maximise or resize it: a bordered
// window without a title bar. Window managers forget such wishes when a window is hidden, so
// this is called before every showing. Nothing happens outside X11.
void keepPanelFloating(QWindow &window);
