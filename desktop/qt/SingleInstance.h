#pragma once

#include "desktop/InstanceLock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <string>

class QSocketNotifier;

namespace corvina::desktop {

// One tray program per user and display. The first start holds a lock file
// and listens on a local socket, both in the user's runtime folder; a later
// start finds the lock held, asks the first over the socket to show itself
// and ends. Only a running holder keeps the lock, whatever the file holds:
// a crashed holder's lock is taken over at once and its socket file
// replaced.
class SingleInstance final : public QObject {
public:
    enum class Claim {
        First,     // this is the one instance; ShowRequested runs when another start asks
        Told,      // another instance runs and was asked to show its panel
        NoAnswer,  // a running instance holds the lock but did not answer in time
    };

    // `display` tells the user's sessions apart (":0", "wayland-0"); `folder`
    // is where the lock and socket go, the user's runtime folder by default.
    // A folder that is not the user's alone is not used: the program then
    // runs without looking for another instance.
    explicit SingleInstance(const QString& display, const QString& folder = {});
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance() override;

    Claim ClaimOrTell(int answerWithinMs = 5000);
    // Stops listening and lets the lock go, their files removed: the program
    // ends now, without its destructors.
    void Release();

    std::function<void()> ShowRequested;

    QString socketPath() const { return socketPath_; }
    bool listening() const { return server_ >= 0; }

    // The display a Qt application is on, as the key for the above.
    static QString CurrentDisplay();

private:
    // A start that asks, until its line is in.
    struct Asking {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        std::string line;
    };

    bool TakeLock();
    void Listen();
    void Accept();
    void Read(std::list<Asking>::iterator asking);
    void Drop(std::list<Asking>::iterator asking);

    QString folder_;  // empty when there is none of the user's own
    QString socketPath_;
    // What listens and connects use for socketPath_: the path itself, or,
    // where that is too long for a socket's name, one through the open
    // folder.
    QString socketAddress_;
    QString socketName_;
    int folderFd_ = -1;
    QString lockName_;
    InstanceLock lock_;
    int server_ = -1;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
    std::list<Asking> asking_;
};

}  // namespace corvina::desktop
