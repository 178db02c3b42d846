#include "singleinstance.h"

#include <QLocalSocket>

namespace {
const QByteArray toggleMessage = "toggle\n";
}

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), m_name(std::move(name))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Anything but the one request is ignored.
                if (peer->bytesAvailable() > 64 || !peer->canReadLine()) {
                    if (peer->bytesAvailable() > 64)
                        peer->abort();
                    return;
                }
                if (peer->readLine() == toggleMessage)
                    emit toggleRequested();
                peer->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::claim()
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(500)) {
        probe.write(toggleMessage);
        probe.waitForBytesWritten(500);
        probe.disconnectFromServer();
        return false;
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name)) {
        // A socket left behind by a Tavlo that did not exit cleanly.
        QLocalServer::removeServer(m_name);
        m_server.listen(m_name);
    }
    return true;
}
