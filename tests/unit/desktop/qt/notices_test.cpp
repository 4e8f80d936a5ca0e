#include "desktop/qt/QtNotices.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using corvina::desktop::QtNotices;
using corvina::testing::TempDir;

// A session bus of the test's own, with nothing on it but what the test puts there.
class PrivateBus {
public:
    PrivateBus() {
        const std::string socket = dir_ / "socket";
        std::string text = TempDir::ReadFile(CORVINA_PRIVATE_BUS_CONF);
        // The placeholder is eight characters long, hence the 8; in a configuration without it,
        // find would give npos and replace would throw.
        text.replace(text.find("@SOCKET@"), 8, socket);
        const std::string config = dir_.Write("bus.conf", text);
        // It prints its address once it takes connections.
        daemon_.start("dbus-daemon",
                      {"--nofork", "--nopidfile", "--print-address", "--config-file=" + QString::fromStdString(config)});
        // A running process is not enough: the address comes as a line of its output, and qWaitFor
        // runs the events that let QProcess collect it. If either wait fails, address_ stays empty
        // and SetUp stops at started().
        started_ = daemon_.waitForStarted(5000) &&
                   QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 10000);
        if (started_) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool started() const { return started_; }
    QDBusConnection Connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

private:
    // Declared before daemon_, so the folder with the socket goes after the process that uses it.
    TempDir dir_{"bus"};
    QProcess daemon_;
    QString address_;
    bool started_ = false;
};

// The desktop's notification service, as far as the program uses it.
class NotificationService final : public QDBusVirtualObject {
public:
    explicit NotificationService(bool markup) : markup_(markup) {}

    QString introspect(const QString&) const override { return {}; }
    // True tells Qt that the call was answered here; on false it sends the caller an
    // unknown-method error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == "GetCapabilities") {
            const QStringList capabilities = markup_ ? QStringList{"body", "body-markup"} : QStringList{"body"};
            connection.send(message.createReply(QVariant(capabilities)));
            return true;
        }
        if (message.member() == "Notify") {
            calls.push_back(message.arguments());
            // Counted after the push, so the first notification gets the id 1, not 0.
            connection.send(message.createReply(QVariant(static_cast<uint>(calls.size()))));
            return true;
        }
        return false;
    }

    std::vector<QList<QVariant>> calls;

private:
    bool markup_;
};

class NoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        service = bus.Connect("service");
        ASSERT_TRUE(service.isConnected());
        icon = std::make_unique<QSystemTrayIcon>();
    }
    void TearDown() override {
        // The handle goes first, since a connection closes only when its last reference is gone.
        service = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus("service");
    }
    void Offer(NotificationService& notifications) {
        // The object comes before the name, so that a client that sees the name finds the object
        // behind it.
        ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &notifications));
        ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    }

    PrivateBus bus;
    QDBusConnection service{QString()};
    std::unique_ptr<QSystemTrayIcon> icon;
};

// The end of a run goes to the desktop's service: the program's name and
// icon, the run's summary as the body, escaped where the service reads
// markup, so that a title shows as it was typed.
TEST_F(NoticesTest, ANotificationGoesToTheDesktopsServiceAsWritten) {
    for (const bool markup : {false, true}) {
        SCOPED_TRACE(markup ? "a service that reads markup" : "a plain service");
        const QString client = markup ? "client-markup" : "client-plain";
        NotificationService notifications(markup);
        Offer(notifications);
        {
            // Scoped so that the notices object is gone before its connection is taken down.
            QtNotices notices(*icon, bus.Connect(client));
            notices.Notify("Corvina", "Recording finished: 2 tracks, disc titled '<b>Tom & Jerry</b>'");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.calls.empty(); }, 10000));
        }
        QDBusConnection::disconnectFromBus(client);
        service.unregisterService("org.freedesktop.Notifications");
        service.unregisterObject("/org/freedesktop/Notifications");
        ASSERT_EQ(notifications.calls.size(), 1u);
        const QList<QVariant> call = notifications.calls.front();
        // Fatal, because the indices below reach up to 7.
        ASSERT_EQ(call.size(), 8);
        EXPECT_EQ(call[0].toString(), "Corvina");  // application name
        EXPECT_EQ(call[1].toUInt(), 0u);           // a new notification
        EXPECT_EQ(call[2].toString(), "corvina");  // its icon
        EXPECT_EQ(call[3].toString(), "Corvina");  // summary
        EXPECT_EQ(call[4].toString(), markup ? "Recording finished: 2 tracks, disc titled "
                                               "'&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;'"
                                             : "Recording finished: 2 tracks, disc titled '<b>Tom & Jerry</b>'");
        EXPECT_EQ(call[7].toInt(), -1);  // the desktop's own time
    }
}

}  // namespace
