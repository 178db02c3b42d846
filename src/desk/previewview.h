#pragma once

#include <QImage>
#include <QWidget>

// Shows the camera's latest frame filling the view, cropped to fit, and
// mirrored once the camera runs, as a mirror would show the user.
class PreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewView(QWidget *parent = nullptr);

    void setMirrored(bool mirrored);
    bool isMirrored() const { return m_mirrored; }
    void showFrame(const QImage &frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
    bool m_mirrored = false;
};
