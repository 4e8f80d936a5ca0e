#include "desktop/qt/QtDesktop.h"
#include "desktop/qt/SingleInstance.h"
#include "ir/modSonyIR.h"
#include "tests/support/FakeComm.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using corvina::desktop::QtDesktop;
using corvina::desktop::SingleInstance;
using corvina::ir::modSonyIR;

// The current folder of the process while the object lives.
class ScopedFolder {
public:
    explicit ScopedFolder(const std::filesystem::path& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

TEST(QtDesktop, PauseRunsTheEventsThatArriveDuringIt) {
    QtDesktop desktop;
    corvina::testing::FakeComm comm;
    modSonyIR ir(desktop.services(), comm);
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; });
    const auto start = std::chrono::steady_clock::now();
    ir.Pause(300);
    EXPECT_TRUE(fired);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
}

// What a modal box showed, read as soon as it is open; answer then presses
// one of its buttons.
struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    Qt::TextFormat format = Qt::RichText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    bool pointerBusy = false;

    void WatchFor(std::function<void(QMessageBox&)> answer) {
        QTimer::singleShot(0, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            format = box->textFormat();
            buttons = box->standardButtons();
            if (box->defaultButton()) byDefault = box->standardButton(box->defaultButton());
            pointerBusy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            answer(*box);
        });
    }
};

TEST(QtDesktop, MessagesAreCaptionedCorvinaWithOneOkAndNoIcon) {
    QtDesktop desktop;
    SeenBox seen;
    seen.WatchFor([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    // A short write is reported with its reason below, once the port is
    // closed and the pointer is back.
    corvina::testing::FakeComm comm;
    comm.shortBy = 1;
    modSonyIR ir(desktop.services(), comm);
    ir.SendCode(500015042);
    EXPECT_EQ(seen.caption, "Corvina");
    EXPECT_EQ(seen.text, "Write error\n/dev/ttyFAKE: the line did not drain within 5.2 s (flow control?)");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_FALSE(seen.pointerBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtDesktop, MessagesShowTheirTextAsItStands) {
    QtDesktop desktop;
    const std::string text = "Cannot open the playlist \"/music/<b>2020/list.m3u\": No such file or directory";
    SeenBox seen;
    seen.WatchFor([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    desktop.ShowMessage(text);
    EXPECT_EQ(seen.format, Qt::PlainText);  // not read as markup
    EXPECT_EQ(seen.text.toStdString(), text);
}

// A message ends with one full stop, also where it ends with a reason from
// the system that brings its own (Windows' ones end with ".\r\n").
TEST(Messages, EndWithOneFullStop) {
    const std::pair<std::string, std::string> cases[] = {
        {"Cannot open the playlist \"a.m3u\": No such file or directory",
         "Cannot open the playlist \"a.m3u\": No such file or directory."},
        {"COM2: The system cannot find the file specified.\r\n", "COM2: The system cannot find the file specified."},
        {"it is negative.", "it is negative."},
        {"unknown option '--x' ", "unknown option '--x'."},
        {"Record anyway?", "Record anyway?"},
        {"Stop!", "Stop!"},
        {"denied (is the user in the dialout group?)", "denied (is the user in the dialout group?)."},
        {"", ""},
    };
    for (const auto& [text, sentence] : cases) EXPECT_EQ(corvina::desktop::Sentence(text), sentence) << text;
}

TEST(QtDesktop, AQuestionHasYesAndNoWithNoTheDefault) {
    QtDesktop desktop;
    const QString question = "Entry 1 \"<b>.mp3\" cannot be played\n\nRecord anyway?";
    // Enter takes the default; a click on Yes says yes.
    for (const bool clickYes : {false, true}) {
        SeenBox seen;
        seen.WatchFor([clickYes](QMessageBox& box) {
            if (clickYes) box.button(QMessageBox::Yes)->click();
            else QTest::keyClick(&box, Qt::Key_Return);
        });
        EXPECT_EQ(desktop.AskYesNo(question.toStdString()), clickYes);
        EXPECT_EQ(seen.caption, "Corvina");
        EXPECT_EQ(seen.text, question);
        EXPECT_EQ(seen.format, Qt::PlainText);  // as it is, not as markup
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(seen.byDefault, QMessageBox::No);
    }
}

}  // namespace

namespace {

// (The other start being told to show, and a crashed holder, are run end to
// end with the real program.)
TEST(SingleInstance, OnePerDisplayAndAHolderThatDoesNotAnswerIsNoAnswer) {
    const corvina::testing::TempDir folder("instance");
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    const QString dir = QString::fromStdString(folder.path().string());
    // A socket file left behind is no obstacle to the first.
    folder.Write("corvina-:5.socket", "");
    SingleInstance first(QStringLiteral(":5"), dir);
    ASSERT_EQ(first.ClaimOrTell(), SingleInstance::Claim::First);
    EXPECT_TRUE(first.listening());

    // This thread blocks in the second's wait, so the first cannot answer.
    SingleInstance sameDisplay(QStringLiteral(":5.0"), dir);
    EXPECT_EQ(sameDisplay.ClaimOrTell(300), SingleInstance::Claim::NoAnswer);
    EXPECT_FALSE(sameDisplay.listening());

    SingleInstance otherDisplay(QStringLiteral(":6"), dir);
    EXPECT_EQ(otherDisplay.ClaimOrTell(300), SingleInstance::Claim::First);
    EXPECT_TRUE(otherDisplay.listening());
    EXPECT_NE(otherDisplay.socketPath(), first.socketPath());
}

// A second start, from another thread, while this one serves the first's
// socket.
SingleInstance::Claim SecondStart(const QString& display, const QString& dir) {
    std::atomic<bool> done = false;
    SingleInstance::Claim claim = SingleInstance::Claim::NoAnswer;
    std::thread second([&] {
        SingleInstance instance(display, dir);
        claim = instance.ClaimOrTell();
        done = true;
    });
    const bool answered = QTest::qWaitFor([&] { return done.load(); }, 20000);
    second.join();
    EXPECT_TRUE(answered);
    return claim;
}

// Only a running holder keeps the lock, whatever its file holds: what a
// crash right after the file was made, an old program or another process's
// number leave there.
TEST(SingleInstance, TheLockIsTakenOverWhateverItsFileHolds) {
    const corvina::testing::TempDir folder("instance");
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    const QString dir = QString::fromStdString(folder.path().string());
    const std::string lock = folder / "corvina-:5.lock";
    const std::string cases[] = {
        "",
        std::string("\x93\0junk\n\xff", 9),
        "1\ncorvina\n" + QSysInfo::machineHostName().toStdString() + "\n",
        std::to_string(::getpid()) + "\ncorvina\n" + QSysInfo::machineHostName().toStdString() + "\n",
        "999999999\n",
    };
    for (const std::string& contents : cases) {
        SCOPED_TRACE(contents);
        folder.Write("corvina-:5.lock", contents);
        folder.Write("corvina-:5.socket", "");
        {
            SingleInstance first(QStringLiteral(":5"), dir);
            ASSERT_EQ(first.ClaimOrTell(), SingleInstance::Claim::First);
            EXPECT_TRUE(first.listening());
            // It serves: the next start is told, not taken for a second one.
            bool shown = false;
            first.ShowRequested = [&] { shown = true; };
            EXPECT_EQ(SecondStart(QStringLiteral(":5"), dir), SingleInstance::Claim::Told);
            EXPECT_TRUE(shown);
        }
        // A holder that ends leaves nothing behind, and its lock to the next.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
        SingleInstance next(QStringLiteral(":5"), dir);
        EXPECT_EQ(next.ClaimOrTell(300), SingleInstance::Claim::First);
    }
}

// Each display has a socket and a lock of its own, named by the display
// with its screen number left out and only safe characters kept.
TEST(SingleInstance, TheNamesComeFromTheDisplayWithoutItsScreen) {
    const corvina::testing::TempDir folder("instance");
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    const QString dir = QString::fromStdString(folder.path().string());
    const struct {
        QString display;
        std::string socket;
    } cases[] = {
        {":0", "corvina-:0.socket"},
        {":0.1", "corvina-:0.socket"},
        {"host:10.2", "corvina-host:10.socket"},
        {":0.", "corvina-:0..socket"},  // no screen number after the dot
        {"wayland-0", "corvina-wayland-0.socket"},
        {"x.1", "corvina-x.1.socket"},  // no display number, so no screen either
        {"../a b/c", "corvina-.._a_b_c.socket"},
        {QString::fromUtf8("d\xC3\xA9\xF0\x9F\x8E\xB5:3"), "corvina-d__:3.socket"},  // one "_" per character
        {"", "corvina-default.socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        const SingleInstance instance(c.display, dir);
        EXPECT_EQ(instance.socketPath().toStdString(), folder / c.socket);
    }
}

// A start that connects and says nothing, or says too much, keeps no other
// start from being told, and the one that talks too long is cut off.
TEST(SingleInstance, AStartThatSaysNothingOrTooMuchHoldsUpNoOther) {
    const corvina::testing::TempDir folder("instance");
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    const QString dir = QString::fromStdString(folder.path().string());
    SingleInstance first(QStringLiteral(":5"), dir);
    ASSERT_EQ(first.ClaimOrTell(), SingleInstance::Claim::First);
    int shown = 0;
    first.ShowRequested = [&] { ++shown; };

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", first.socketPath().toStdString().c_str());
    const auto connected = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    };
    const int silent = connected();
    const int talker = connected();
    const std::string flood(200, 's');
    ASSERT_EQ(::write(talker, flood.data(), flood.size()), static_cast<ssize_t>(flood.size()));

    EXPECT_EQ(SecondStart(QStringLiteral(":5"), dir), SingleInstance::Claim::Told);
    EXPECT_EQ(shown, 1);
    // The flood is not taken for a request: the holder hangs up on it.
    const bool cutOff = QTest::qWaitFor([&] {
        char buffer[16];
        return ::recv(talker, buffer, sizeof buffer, MSG_DONTWAIT) == 0;
    }, 10000);
    EXPECT_TRUE(cutOff);
    EXPECT_EQ(shown, 1);
    ::close(silent);
    ::close(talker);
}

// A runtime folder whose path leaves no room for the socket's name in a
// socket address still gets a socket that the next start finds.
TEST(SingleInstance, ALongFolderPathStillGetsItsSocket) {
    const corvina::testing::TempDir folder("instance");
    std::filesystem::path deep = folder.path();
    while (deep.string().size() < 200) deep /= std::string(40, 'd');
    std::filesystem::create_directories(deep);
    for (std::filesystem::path p = deep; p != folder.path().parent_path(); p = p.parent_path())
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    const QString dir = QString::fromStdString(deep.string());
    SingleInstance first(QStringLiteral(":5"), dir);
    ASSERT_EQ(first.ClaimOrTell(), SingleInstance::Claim::First);
    EXPECT_TRUE(first.listening());
    EXPECT_EQ(first.socketPath().toStdString(), (deep / "corvina-:5.socket").string());
    struct stat st {};
    ASSERT_EQ(::lstat((deep / "corvina-:5.socket").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(SecondStart(QStringLiteral(":5.0"), dir), SingleInstance::Claim::Told);
}

// The lock and the socket go only into a folder of the user's alone: in one
// that others can enter or write to, another user could take the socket's
// name first and receive our "show", and without any folder the lock would
// land in the current one.
TEST(SingleInstance, AFolderThatIsNotTheUsersAloneIsNotUsed) {
    const corvina::testing::TempDir folder("instance");
    const corvina::testing::TempDir current("current");
    const ScopedFolder inCurrent(current.path());
    for (const auto rights : {std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                  std::filesystem::perms::others_exec,
                              std::filesystem::perms::all}) {
        std::filesystem::permissions(folder.path(), rights);
        SingleInstance instance(QStringLiteral(":5"), QString::fromStdString(folder.path().string()));
        EXPECT_EQ(instance.ClaimOrTell(300), SingleInstance::Claim::First);
        EXPECT_FALSE(instance.listening());
        EXPECT_EQ(instance.socketPath(), "");
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
        EXPECT_TRUE(std::filesystem::is_empty(current.path()));
    }
}

// With no runtime folder set, the user's own folder in the temporary folder
// is made and used, for the user alone.
TEST(SingleInstance, WithoutARuntimeFolderTheUsersOwnTemporaryFolderIsUsed) {
    if (std::filesystem::exists("/run/user/" + std::to_string(::geteuid()))) GTEST_SKIP() << "/run/user has a folder";
    const corvina::testing::TempDir temp("tmp");
    const corvina::testing::TempDir current("current");
    const ScopedFolder inCurrent(current.path());
    const std::string own = temp / ("corvina-" + std::to_string(::geteuid()));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), oldTemp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QByteArray::fromStdString(temp.path().string()));
    {
        SingleInstance first(QStringLiteral(":5"));
        EXPECT_EQ(first.ClaimOrTell(300), SingleInstance::Claim::First);
        EXPECT_TRUE(first.listening());
        EXPECT_EQ(first.socketPath().toStdString(), own + "/corvina-:5.socket");
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(std::filesystem::exists(own + "/corvina-:5.lock"));
        EXPECT_TRUE(std::filesystem::is_empty(current.path()));
    }
    if (runtime.isNull()) qunsetenv("XDG_RUNTIME_DIR"); else qputenv("XDG_RUNTIME_DIR", runtime);
    if (oldTemp.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", oldTemp);
}

// A second start asks only a holder of the same user's: a socket of another
// user's put where ours should be gets no request and cannot answer for us.
TEST(SingleInstance, ASecondStartDoesNotAskAnotherUsersSocket) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const corvina::testing::TempDir folder("instance");
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    const corvina::testing::TempDir foreign("foreign");
    std::filesystem::permissions(foreign.path(), std::filesystem::perms::all);
    const QString dir = QString::fromStdString(folder.path().string());
    SingleInstance first(QStringLiteral(":5"), dir);
    ASSERT_EQ(first.ClaimOrTell(), SingleInstance::Claim::First);

    // Another user listens, answers "shown" to whatever comes and says what
    // came. The child makes no allocation: the test's process has threads.
    const std::string theirs = foreign / "socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", theirs.c_str());
    int ready[2], heard[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(heard), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 4) != 0)
            ::_exit(4);
        (void)!::write(ready[1], "r", 1);
        pollfd waiting{server, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) == 1) {
            const int peer = ::accept(server, nullptr, nullptr);
            (void)!::write(heard[1], "accepted ", 9);
            pollfd reading{peer, POLLIN, 0};
            char buffer[64];
            if (::poll(&reading, 1, 2000) == 1)
                if (const ssize_t n = ::read(peer, buffer, sizeof buffer); n > 0) (void)!::write(heard[1], buffer, n);
            (void)!::write(peer, "shown\n", 6);
            ::close(peer);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(heard[1]);
    char mark = 0;
    ASSERT_EQ(::read(ready[0], &mark, 1), 1) << "the other user's socket could not listen";
    ASSERT_EQ(::rename(theirs.c_str(), first.socketPath().toStdString().c_str()), 0);

    SingleInstance second(QStringLiteral(":5"), dir);
    EXPECT_EQ(second.ClaimOrTell(600), SingleInstance::Claim::NoAnswer);
    std::string got;
    char buffer[64];
    for (ssize_t n; (n = ::read(heard[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    ::close(ready[0]);
    ::close(heard[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(got, "accepted ");
}

}  // namespace
