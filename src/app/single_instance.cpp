#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#ifdef Q_OS_WIN
#include <QThread>
#endif

namespace tz::app {

namespace {

// A request or an answer: one line of UTF-8; a longer one is no path a file manager hands over.
constexpr qint64 MaxLine = 64 * 1024;

QByteArray Line(const QString& text) {
    QByteArray line = text.toUtf8();
    line.replace('\n', ' ');
    return line + '\n';
}

}  // namespace

QString InstanceServerName(const QString& desktop) {
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(desktop.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString name = QStringLiteral("tz480k-pc-") + hash;
#ifndef Q_OS_WIN
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        return QDir(runtime).filePath(name);
    }
#endif
    return name;
}

HandOver HandToRunningProgram(const QString& server, const QString& file, QString& answer, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? HandOver::NoProgram
                   : HandOver::NoAnswer;
    }
    socket.write(Line(file));
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return HandOver::NoAnswer;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs) || socket.bytesAvailable() > MaxLine) {
            return HandOver::NoAnswer;
        }
    }
    answer = QString::fromUtf8(socket.readLine(MaxLine)).trimmed();
    socket.disconnectFromServer();
    return HandOver::Taken;
}

InstanceServer::InstanceServer(Request request, QObject* parent)
    : QObject(parent), request_(std::move(request)), server_(new QLocalServer(this)) {
    // No socket options: with them Qt renames its socket over the name, whoever listens there. The socket
    // lies in the user's own runtime folder (no other user reaches it), else it has the rights of the umask.
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::take);
}

InstanceServer::Start InstanceServer::start(const QString& name) {
#ifdef Q_OS_WIN
    // A pipe name takes any number of listeners on Windows, so two starts at the same moment (several files
    // opened at once in Explorer) would both listen. A lock file in the user's own temporary folder lets one
    // through; the other waits for it to answer. A program that ended without unlocking leaves a stale lock,
    // which the next start takes over.
    lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(name + QStringLiteral(".lock")));
    lock_->setStaleLockTime(0);  // stale only when its program is gone, however long one runs
    if (!lock_->tryLock(0)) {
        for (int tries = 0; tries < 50; ++tries) {
            QLocalSocket probe;
            probe.connectToServer(name);
            if (probe.waitForConnected(100)) {
                probe.disconnectFromServer();
                break;
            }
            QThread::msleep(100);
        }
        return Start::OtherProgram;
    }
#endif
    if (server_->listen(name)) {
        return Start::Listening;
    }
    if (server_->serverError() != QAbstractSocket::AddressInUseError) {
        return Start::Failed;
    }
    // The name is taken: by a program that answers, or by a socket left behind by one that ended.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000)) {
        probe.disconnectFromServer();
        return Start::OtherProgram;
    }
    QLocalServer::removeServer(name);
    return server_->listen(name) ? Start::Listening : Start::Failed;
}

QString InstanceServer::errorText() const {
    return server_->errorString();
}

void InstanceServer::take() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxLine) {
                    socket->abort();
                }
                return;
            }
            const QString file = QString::fromUtf8(socket->readLine(MaxLine)).chopped(1);
            // The request may show a box (a file that cannot be read) and wait for the user; the socket may be
            // gone by then.
            const QPointer<QLocalSocket> alive(socket);
            const QString title = request_(file);
            if (alive) {
                alive->write(Line(title));
                alive->flush();
                alive->disconnectFromServer();
            }
        });
    }
}

}  // namespace tz::app
