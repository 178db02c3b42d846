#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Listens to the kernel's device events (the uevent netlink socket; no
// udev daemon needed) and tells when one of the given subsystem arrives.
class UeventMonitor : public QObject
{
    Q_OBJECT
public:
    explicit UeventMonitor(QByteArray subsystem = QByteArrayLiteral("power_supply"), QObject *parent = nullptr);
    ~UeventMonitor() override;

    bool isListening() const { return m_fd >= 0; }

    // True when a kernel message names the subsystem.
    static bool matches(const QByteArray &message, const QByteArray &subsystem);

signals:
    void event();

private:
    void readAll();

    QByteArray m_subsystem;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
