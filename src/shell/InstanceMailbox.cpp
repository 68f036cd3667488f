/*
 * Passes file lists between instances over a local socket named from the temporary path and the
 * application GUID. The running instance listens, collects each connection's bytes until the
 * sender disconnects, splits them into lines and emits FilesReceived. A later start calls Send,
 * which connects, writes the names and disconnects, waiting on each step. CommandLineFiles turns
 * arguments into absolute paths for sending or adding.
 */
#include "shell/InstanceMailbox.h"

#include "core/AppFolders.h"
#include "core/WorkFolders.h"

#include <QFileInfo>
#include <QLocalSocket>

#include <memory>

namespace {

// Each blocking wait in Send gives up after 3000 ms.
constexpr int kSendMilliseconds = 3000;

QString MailboxName() {
    return QueryTempPath() + QLatin1String(kAppGuid) + QStringLiteral(".socket");
}

} // namespace

TInstanceMailbox::TInstanceMailbox(QObject* parent) : QObject(parent) {
    connect(&FServer, &QLocalServer::newConnection, this, &TInstanceMailbox::TakeConnection);
}

bool TInstanceMailbox::Listen() {
    const QString name = MailboxName();
    // Removes a socket left by a listener that died, so listen does not fail on an address in use.
    QLocalServer::removeServer(name);
    // UserAccessOption limits access to the socket to the current user.
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    return FServer.listen(name);
}

void TInstanceMailbox::TakeConnection() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        // One file name per line; the sender closes the connection when all are written.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [socket, received] { received->append(socket->readAll()); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
            // Bytes that arrived after the last readyRead are taken before the lines are split.
            received->append(socket->readAll());
            QStringList files;
            for (const QByteArray& line : received->split('\n')) {
                // Empty lines, such as one left by a trailing newline, are skipped.
                if (!line.isEmpty())
                    files << QString::fromUtf8(line);
            }
            socket->deleteLater();
            if (!files.isEmpty())
                emit FilesReceived(files);
        });
    }
}

bool TInstanceMailbox::Send(const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(MailboxName());
    if (!socket.waitForConnected(kSendMilliseconds))
        return false;
    socket.write(files.join(QLatin1Char('\n')).toUtf8());
    if (!socket.waitForBytesWritten(kSendMilliseconds))
        return false;
    // Closing the connection is what tells the receiver that the list is complete.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kSendMilliseconds);
    return true;
}

QStringList CommandLineFiles(const QStringList& arguments) {
    QStringList files;
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        // An argument starting with '-' is kept only when a path of that name exists.
        if (argument.isEmpty() || (argument.startsWith(QLatin1Char('-')) && !info.exists()))
            continue;
        files << info.absoluteFilePath();
    }
    return files;
}
