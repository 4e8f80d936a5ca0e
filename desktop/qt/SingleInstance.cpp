#include "desktop/qt/SingleInstance.h"

#include "desktop/Desktop.h"
#include "desktop/LocalSocket.h"
#include "desktop/PeerUser.h"
#include "runtime/RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvina::desktop {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kShown[] = "shown\n";

QString FileKey(const QString& display) {
    QList<uint> key = display.toUcs4();
    // ":0.0" and ":0" are one display.
    if (display.contains(QLatin1Char(':'))) {
        auto digits = std::find_if(key.rbegin(), key.rend(), [](uint c) { return c < '0' || c > '9'; });
        if (digits != key.rbegin() && digits != key.rend() && *digits == '.')
            key.erase(std::next(digits).base(), key.end());
    }
    QString name;
    for (const uint c : key) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == ':' || c == '_' || c == '-';
        name += kept ? QChar(static_cast<char16_t>(c)) : QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("default") : name;
}

// The folder for the lock and the socket, empty when there is none that is
// the user's alone: never the current folder, never a shared one, where
// another user could hold the name and answer in our place.
QString OwnFolder(const QString& asked) {
    if (!asked.isEmpty()) return runtime::IsOwnFolder(asked.toStdString()) ? asked : QString();
    std::string path;
    const int fd = runtime::OpenRuntimeFolder(&path);
    if (fd < 0) return {};
    ::close(fd);
    return QString::fromStdString(path);
}

QString InFolder(const QString& folder, const QString& name) {
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

QString SocketName(const QString& display) { return QStringLiteral("corvina-%1.socket").arg(FileKey(display)); }
QString LockName(const QString& display) { return QStringLiteral("corvina-%1.lock").arg(FileKey(display)); }

}  // namespace

SingleInstance::SingleInstance(const QString& display, const QString& folder)
    : folder_(OwnFolder(folder)), socketPath_(InFolder(folder_, SocketName(display))), socketAddress_(socketPath_),
      socketName_(SocketName(display)), lockName_(LockName(display)) {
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
        socketAddress_ = QStringLiteral("/proc/self/fd/%1/%2").arg(folderFd_).arg(socketName_);
}

SingleInstance::~SingleInstance() {
    Release();
}

void SingleInstance::Release() {
    while (!asking_.empty()) Drop(asking_.begin());
    if (server_ >= 0) {
        serverNotifier_.reset();
        ::close(server_);
        server_ = -1;
        // The socket file goes while the lock is still held: the next holder's
        // is never taken for it.
        ::unlinkat(folderFd_, QFile::encodeName(socketName_).constData(), 0);
    }
    lock_.Release();
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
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
    const InstanceLock::Result result = lock_.Take(folderFd_, lockName_.toStdString());
    if (result == InstanceLock::Result::Failed)
        qWarning("corvina: cannot take the lock beside %s (%s); not checking for another instance.",
                 qPrintable(socketPath_), lock_.Error().c_str());
    return result != InstanceLock::Result::Held;
}

void SingleInstance::Listen() {
    std::string error;
    server_ = ListenLocal(QFile::encodeName(socketAddress_).toStdString(), error);
    if (server_ < 0) {
        qWarning("corvina: cannot listen on %s: %s", qPrintable(socketPath_), Sentence(error).c_str());
        return;
    }
    serverNotifier_ = std::make_unique<QSocketNotifier>(server_, QSocketNotifier::Read);
    connect(serverNotifier_.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
}

SingleInstance::Claim SingleInstance::ClaimOrTell(int answerWithinMs) {
    if (folder_.isEmpty()) {
        qWarning("corvina: no runtime folder of this user's own (set XDG_RUNTIME_DIR to one); "
                 "not checking for another instance");
        return Claim::First;
    }
    const std::string address = QFile::encodeName(socketAddress_).toStdString();
    // The holder may be starting still and not yet listening, or ending:
    // ask it, and take the lock once it is gone, until the deadline.
    QDeadlineTimer deadline(answerWithinMs);
    do {
        if (TakeLock()) {
            Listen();
            return Claim::First;
        }
        const int socket = ConnectLocal(address, static_cast<int>(std::min<qint64>(500, deadline.remainingTime())));
        if (socket >= 0) {
            // Only a holder of this user's is asked: the request goes to no one else.
            std::string answer;
            const bool told = PeerIsThisUser(socket) &&
                              SendLocal(socket, kShow, static_cast<int>(deadline.remainingTime())) &&
                              ReceiveLocalLine(socket, answer, sizeof kShown, static_cast<int>(deadline.remainingTime())) &&
                              answer == kShown;
            ::close(socket);
            if (told) return Claim::Told;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(100, deadline.remainingTime())));
    } while (!deadline.hasExpired());
    return Claim::NoAnswer;
}

void SingleInstance::Accept() {
    // A few starts at once are all heard; more than that is no person's.
    constexpr std::size_t kMostAsking = 8;
    for (int fd; (fd = AcceptLocal(server_)) >= 0;) {
        // The socket's folder already keeps other users out; this holds
        // should its rights be widened while the program runs.
        if (!PeerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        if (asking_.size() >= kMostAsking) Drop(asking_.begin());
        asking_.push_back({fd, std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read), {}});
        const auto asking = std::prev(asking_.end());
        connect(asking->notifier.get(), &QSocketNotifier::activated, this, [this, asking] { Read(asking); });
    }
}

void SingleInstance::Read(std::list<Asking>::iterator asking) {
    constexpr std::size_t kLongestRequest = 64;
    const LineRead read = ReadLocalLine(asking->fd, asking->line, kLongestRequest);
    if (read == LineRead::More) return;
    const bool show = read == LineRead::Done && asking->line == kShow;
    if (show) SendLocal(asking->fd, kShown, 1000);
    Drop(asking);
    if (show && ShowRequested) ShowRequested();
}

void SingleInstance::Drop(std::list<Asking>::iterator asking) {
    // Its notifier may be the one whose signal runs now: it goes later.
    asking->notifier->setEnabled(false);
    asking->notifier.release()->deleteLater();
    ::close(asking->fd);
    asking_.erase(asking);
}

}  // namespace corvina::desktop
