#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether focus is being moved with the keyboard: the focus ring shows from
// the first key press and hides again at the next mouse press or when the
// panel closes, so that the focus the panel gives its selected tab on
// opening draws nothing extra.
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);

    bool isVisible() const { return m_visible; }
    // Until the next key press.
    Q_INVOKABLE void reset() { setVisible(false); }

signals:
    void visibleChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setVisible(bool visible);

    bool m_visible = false;
};
