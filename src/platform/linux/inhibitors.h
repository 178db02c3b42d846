#pragma once

#include "platform/powerassertions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>

struct xcb_connection_t;

// Keeps the display or the computer awake through every mechanism that
// answers. The display: the desktop's screen-saver inhibitor, the power
// manager's inhibitor and an X screen-saver suspend on a connection of our
// own. The computer: the power manager's inhibitor and logind's "sleep:idle"
// block; the lid: logind's "handle-lid-switch" block. Each is given back by
// the desktop, logind (its inhibitor is a descriptor we hold) or the X server
// when Tavlo dies, so nothing outlives it.
// Calls to the bus never wait: cookies and descriptors are kept as they come
// in. An assertion that only the bus could hold is lost when every service
// asked has refused it or not answered within answerTimeout; a cookie or
// descriptor that comes after that is given back at once.
class Inhibitors : public PowerAssertions
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{4000};

    // root: where to look for a lid switch.
    Inhibitors(QDBusConnection session, QDBusConnection system, bool useX11, const QString &root = QStringLiteral("/"),
               QObject *parent = nullptr);
    ~Inhibitors() override;

    int createAssertion(const QVariantMap &properties, uint32_t &id) override;
    void releaseAssertion(uint32_t id) override;
    bool hasLid() const override { return m_lid; }

    // The bus services seen running, for the tests.
    QStringList services() const;
    void setAnswerTimeout(std::chrono::milliseconds timeout) { m_answerTimeout = timeout; }

signals:
    // A bus call of an assertion has been answered.
    void answered();

private:
    struct Service
    {
        QString name;
        QString path;
        QString interface;
        QDBusConnection bus;
        QStringList types; // the assertion types it can hold
        bool running = false;
        bool isLogind() const;
    };
    // What a service gave for an assertion: a cookie to hand back, or
    // logind's descriptor, whose closing ends the inhibition.
    struct Token
    {
        uint32_t cookie = 0;
        QDBusUnixFileDescriptor lock;
    };
    struct Held
    {
        QString type;
        QString reason;
        QHash<QString, Token> tokens; // bus service -> what it gave
        QSet<quint64> waiting;        // requests not yet answered or given up
    };

    void watch(Service &service);
    void inhibit(uint32_t id, const Service &service, const Held &held);
    void takeAnswer(uint32_t id, quint64 request, const QString &service, std::optional<Token> token);
    void giveUp(uint32_t id, quint64 request);
    void loseIfEmpty(uint32_t id);
    void giveBack(const QString &service, const Token &token);
    void serviceChanged(const QString &name, bool running, bool newOwner);
    const Service *service(const QString &name) const;
    void askLidClosed(const Service &logind);
    void suspendX(bool suspend);

    QList<Service> m_services;
    QHash<uint32_t, Held> m_held;
    uint32_t m_next = 1;
    quint64 m_nextRequest = 1;
    std::chrono::milliseconds m_answerTimeout = defaultAnswerTimeout;
    bool m_lid = false;
    xcb_connection_t *m_x = nullptr;
    bool m_xScreenSaver = false;
    int m_xSuspends = 0;
};
