#pragma once

#include "platform/powerassertions.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>

struct xcb_connection_t;

// Keeps the display awake through every mechanism that answers: the
// desktop's screen-saver inhibitor, the power-management inhibitor and an
// X screen-saver suspend on a connection of our own. Each is given back by
// the desktop or the X server when Tavlo dies, so nothing outlives it.
// Calls to the bus never wait: cookies are kept as they come in. An
// assertion that only the bus could hold is lost when every service asked
// has refused it or not answered within answerTimeout; a cookie that comes
// after that is given back at once.
class Inhibitors : public PowerAssertions
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{4000};

    explicit Inhibitors(QDBusConnection bus, bool useX11, QObject *parent = nullptr);
    ~Inhibitors() override;

    int createAssertion(const QVariantMap &properties, uint32_t &id) override;
    void releaseAssertion(uint32_t id) override;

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
        bool running = false;
    };
    struct Held
    {
        QHash<QString, uint32_t> cookies; // bus service -> cookie
        QSet<quint64> waiting;            // requests not yet answered or given up
        QString reason;
    };

    void watch(Service &service);
    void inhibit(uint32_t id, const Service &service, const QString &reason);
    void takeAnswer(uint32_t id, quint64 request, const QString &service, std::optional<uint32_t> cookie);
    void giveUp(uint32_t id, quint64 request);
    void loseIfEmpty(uint32_t id);
    void uninhibit(const QString &service, uint32_t cookie);
    void serviceChanged(const QString &name, bool running, bool newOwner);
    const Service *service(const QString &name) const;
    void suspendX(bool suspend);

    QDBusConnection m_bus;
    QList<Service> m_services;
    QHash<uint32_t, Held> m_held;
    uint32_t m_next = 1;
    quint64 m_nextRequest = 1;
    std::chrono::milliseconds m_answerTimeout = defaultAnswerTimeout;
    xcb_connection_t *m_x = nullptr;
    bool m_xScreenSaver = false;
    int m_xSuspends = 0;
};
