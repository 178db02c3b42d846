#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The small floating window shown while the keyboard is locked: it never
// takes the keyboard focus and cannot be closed from its title bar, so the
// only ways out are its button and the automatic unlock.
class UnlockPanel : public QWidget
{
    Q_OBJECT
public:
    explicit UnlockPanel(int autoUnlockSeconds, QWidget *parent = nullptr);

    // Centres the panel on the screen the user is working on.
    void center();
    // Shows the panel on top without taking the focus from anyone.
    void orderFrontRegardless();

    QLabel *heading() const { return m_heading; }
    QLabel *detail() const { return m_detail; }
    QPushButton *unlockButton() const { return m_button; }

signals:
    void unlockPressed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_heading;
    QLabel *m_detail;
    QPushButton *m_button;
};
