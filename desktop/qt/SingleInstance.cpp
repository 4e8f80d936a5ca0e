#include "desktop/qt/SingleInstance.h"

#include "desktop/Desktop.h"
#include "desktop/PeerUser.h"
#include "runtime/RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace corvina::desktop {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kShown[] = "shown\n";

QString FileKey(QString display) {
    // ":0.0" and ":0" are one display.
    static const QRegularExpression screen(QStringLiteral("\\.\\d+$"));
    if (display.contains(QLatin1Char(':'))) display.remove(screen);
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.:_-]")), QStringLiteral("_"));
    return display.isEmpty() ? QStringLiteral("default") : display;
}

// The folder for the lock and the socket, empty when there is none that is
// the user's alone: never the current folder, never a shared one, where
// another user could hold the name and answer in our place.
QString OwnFolder(const QString& asked) {
#ifdef Q_OS_UNIX
    if (!asked.isEmpty()) return runtime::IsOwnFolder(asked.toStdString()) ? asked : QString();
    std::string path;
    const int fd = runtime::OpenRuntimeFolder(&path);
    if (fd < 0) return {};
    ::close(fd);
    return QString::fromStdString(path);
#else
    return asked.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : asked;
#endif
}

QString InFolder(const QString& folder, const QString& name) {
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

}  // namespace

SingleInstance::SingleInstance(const QString& display, const QString& folder)
    : folder_(OwnFolder(folder)),
      socketPath_(InFolder(folder_, QStringLiteral("corvina-%1.socket").arg(FileKey(display)))),
      lock_(InFolder(folder_, QStringLiteral("corvina-%1.lock").arg(FileKey(display)))) {
    // Only a holder that is gone makes the lock stale, however old it is.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::CurrentDisplay() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) return qEnvironmentVariable("DISPLAY");
    if (platform.startsWith(QLatin1String("wayland")))
        return qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    return platform;
}

SingleInstance::Claim SingleInstance::ClaimOrTell(int answerWithinMs) {
    if (folder_.isEmpty()) {
        qWarning("corvina: no runtime folder of this user's own (set XDG_RUNTIME_DIR to one); "
                 "not checking for another instance");
        return Claim::First;
    }
    if (lock_.tryLock(0) || lock_.error() != QLockFile::LockFailedError) {
        // Ours, or a folder where no lock can be had: run rather than refuse.
        if (!lock_.isLocked())
            qWarning("corvina: cannot take the lock beside %s; not checking for another instance.",
                     qPrintable(socketPath_));
        // A socket file left by a crashed instance is in the way of listening.
        QLocalServer::removeServer(socketPath_);
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
        if (!server_->listen(socketPath_))
            qWarning("corvina: cannot listen on %s: %s", qPrintable(socketPath_),
                     Sentence(server_->errorString().toStdString()).c_str());
        return Claim::First;
    }

    // The holder may be starting still and not yet listening: try until the deadline.
    QDeadlineTimer deadline(answerWithinMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        // Only a holder of this user's is asked: the request goes to no one else.
        if (socket.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime()))) &&
            PeerIsThisUser(socket.socketDescriptor())) {
            socket.write(kShow);
            if (socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())) &&
                socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())) && socket.readLine() == kShown)
                return Claim::Told;
        }
        QThread::msleep(100);
    }
    return Claim::NoAnswer;
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket's folder already keeps other users out; this holds
        // should its rights be widened while the program runs.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            constexpr qint64 kLongestRequest = 64;
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestRequest) socket->abort();
                return;
            }
            if (socket->readLine() == kShow) {
                socket->write(kShown);
                socket->flush();
                if (ShowRequested) ShowRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace corvina::desktop
