#pragma once

#include <QStringList>
#include <QtGlobal>

// The lines logged while it lives; with passOn, they still go where they
// went before (the test's own output) too.
class LogCapture
{
public:
    explicit LogCapture(bool passOn = false)
    {
        s_passOn = passOn;
        lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static inline QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        lines.append(text);
        if (s_passOn && s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline bool s_passOn = false;
};
