#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

// A port a test can hand to a server it starts later. Taken at random below the kernel's
// ephemeral range (which starts at 32768), so that the servers and client sockets of tests running
// in parallel, which get ephemeral ports, cannot take it between this probe and the later bind.
inline quint16 freePort()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 30000));
        QTcpServer probe;
        if (probe.listen(QHostAddress(QHostAddress::AnyIPv4), port))
            return port;
    }
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::AnyIPv4), 0);
    return probe.serverPort();
}
