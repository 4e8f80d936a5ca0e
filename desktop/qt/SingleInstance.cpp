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

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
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

QString SocketName(const QString& display) { return QStringLiteral("corvina-%1.socket").arg(FileKey(display)); }
QString LockName(const QString& display) { return QStringLiteral("corvina-%1.lock").arg(FileKey(display)); }

}  // namespace

SingleInstance::SingleInstance(const QString& display, const QString& folder)
    : folder_(OwnFolder(folder)), socketPath_(InFolder(folder_, SocketName(display))), socketAddress_(socketPath_)
#ifdef Q_OS_UNIX
      , lockName_(LockName(display))
#else
      , lock_(InFolder(folder_, LockName(display)))
#endif
{
#ifdef Q_OS_UNIX
    if (folder_.isEmpty()) return;
    folderFd_ = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        qWarning("corvina: cannot open %s: %s", qPrintable(folder_), std::strerror(errno));
        folder_.clear();
        socketPath_.clear();
        socketAddress_.clear();
        return;
    }
    // A socket's name has room for 107 bytes; a longer path is reached
    // through this process's open folder, which every process has of its own.
    if (QFile::encodeName(socketPath_).size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        socketAddress_ = QStringLiteral("/proc/self/fd/%1/%2").arg(folderFd_).arg(SocketName(display));
#else
    // Only a holder that is gone makes the lock stale, however old it is.
    lock_.setStaleLockTime(0);
#endif
}

SingleInstance::~SingleInstance() {
    Release();
}

void SingleInstance::Release() {
    // The socket file goes with the server, through the folder still open.
    server_.reset();
#ifdef Q_OS_UNIX
    lock_.Release();
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
#endif
}

QString SingleInstance::CurrentDisplay() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) return qEnvironmentVariable("DISPLAY");
    if (platform.startsWith(QLatin1String("wayland")))
        return qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    return platform;
}

// True when the lock is ours now, or when no lock can be had here (then the
// program runs rather than refuse, and says so); false while another holds it.
bool SingleInstance::TakeLock() {
#ifdef Q_OS_UNIX
    const InstanceLock::Result result = lock_.Take(folderFd_, lockName_.toStdString());
    if (result == InstanceLock::Result::Failed)
        qWarning("corvina: cannot take the lock beside %s (%s); not checking for another instance.",
                 qPrintable(socketPath_), lock_.Error().c_str());
    return result != InstanceLock::Result::Held;
#else
    if (!lock_.tryLock(0) && lock_.error() == QLockFile::LockFailedError) return false;
    if (!lock_.isLocked())
        qWarning("corvina: cannot take the lock beside %s; not checking for another instance.",
                 qPrintable(socketPath_));
    return true;
#endif
}

void SingleInstance::Listen() {
    // A socket file left by a crashed instance is in the way of listening.
    QLocalServer::removeServer(socketAddress_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
    if (!server_->listen(socketAddress_))
        qWarning("corvina: cannot listen on %s: %s", qPrintable(socketPath_),
                 Sentence(server_->errorString().toStdString()).c_str());
}

SingleInstance::Claim SingleInstance::ClaimOrTell(int answerWithinMs) {
    if (folder_.isEmpty()) {
        qWarning("corvina: no runtime folder of this user's own (set XDG_RUNTIME_DIR to one); "
                 "not checking for another instance");
        return Claim::First;
    }
    // The holder may be starting still and not yet listening, or ending:
    // ask it, and take the lock once it is gone, until the deadline.
    QDeadlineTimer deadline(answerWithinMs);
    do {
        if (TakeLock()) {
            Listen();
            return Claim::First;
        }
        QLocalSocket socket;
        socket.connectToServer(socketAddress_);
        // Only a holder of this user's is asked: the request goes to no one else.
        if (socket.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime()))) &&
            PeerIsThisUser(socket.socketDescriptor())) {
            socket.write(kShow);
            if (socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())) &&
                socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())) && socket.readLine() == kShown)
                return Claim::Told;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(100, deadline.remainingTime())));
    } while (!deadline.hasExpired());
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
