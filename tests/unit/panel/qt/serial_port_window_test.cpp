// The Serial Port window on Qt, with real ports (pseudo-terminals), real
// time and a settings folder of the test's own.

#include "desktop/qt/QtDesktop.h"
#include "panel/qt/frmSerialPort.h"
#include "serial/CommLayer.h"
#include "serial/PortChoice.h"
#include "tests/support/PortTestFixture.h"
#include "tests/support/PtyPort.h"
#include "tests/support/TempDir.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono;
using corvina::panel::frmSerialPort;
using corvina::testing::PtyPort;
using corvina::testing::ScopedVariable;
using corvina::testing::SentCodes;
using corvina::testing::TempDir;
namespace serial = corvina::serial;

class SerialPortWindow : public ::testing::Test {
protected:
    void SetUp() override { serial::UsePortDevice(""); }
    void TearDown() override {
        delete window.data();
        serial::UsePortDevice("");
    }
    void Open() {
        // As the tray program's window slot makes it.
        window = new frmSerialPort(desktop.services(), [this](const std::string& device) { chosen.push_back(device); });
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    std::string Status() const { return window->lblStatus()->text().toStdString(); }
    std::string SettingsFile() const { return config / "corvina/corvina.conf"; }
    void Type(const std::string& text) {
        window->txtPort()->selectAll();
        QTest::keyClicks(window->txtPort(), QString::fromStdString(text));
    }

    TempDir config{"window-config"};
    ScopedVariable configVariable{"XDG_CONFIG_HOME", config.path()};
    ScopedVariable portVariable{"CORVINA_PORT", nullptr};
    TempDir runtime{"window-runtime"};
    ScopedVariable runtimeVariable{"XDG_RUNTIME_DIR", runtime.path()};
    corvina::desktop::QtDesktop desktop;
    QPointer<frmSerialPort> window;
    std::vector<std::string> chosen;  // what the window told of the saves
};

TEST_F(SerialPortWindow, ShowsThePortInUseAndTheMachinesPorts) {
    serial::UsePortDevice("/dev/ttyFAKE9");
    Open();
    EXPECT_EQ(window->windowTitle(), "Serial Port");
    EXPECT_EQ(window->txtPort()->text(), "/dev/ttyFAKE9");
    EXPECT_EQ(Status(), "Sends go to /dev/ttyFAKE9 now.");
    EXPECT_TRUE(window->txtPort()->hasFocus());
    const std::vector<serial::PortInfo> ports = serial::ListSerialPorts();
    if (ports.empty()) {
        ASSERT_EQ(window->lstPorts()->count(), 1);
        EXPECT_EQ(window->lstPorts()->item(0)->text(), "No serial ports found.");
    } else {
        ASSERT_EQ(window->lstPorts()->count(), static_cast<int>(ports.size()));
        // Down on the list puts its port in the field.
        window->lstPorts()->setFocus();
        QTest::keyClick(window->lstPorts(), Qt::Key_Down);
        EXPECT_EQ(window->txtPort()->text().toStdString(), ports[0].device);
    }
}

TEST_F(SerialPortWindow, TestSendsMdStopAndOkSavesAndUsesThePort) {
    PtyPort chosen(config / "chosen");
    Open();
    Type(chosen.linkPath());
    // Keys only: Tab from the field to Test, Space presses it.
    QTest::keyClick(window->txtPort(), Qt::Key_Tab);
    ASSERT_TRUE(window->cmdTest()->hasFocus());
    QTest::keyClick(window->cmdTest(), Qt::Key_Space);
    EXPECT_EQ(SentCodes(chosen.WaitForLines(1, seconds(10))), (std::vector<std::int64_t>{500015040}));
    EXPECT_EQ(Status(), "MD stop went out on " + chosen.linkPath() + ".");
    // Testing chooses nothing.
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), CORVINA_COM2_DEVICE);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));

    // The field has the focus again, and Enter is OK.
    ASSERT_TRUE(window->txtPort()->hasFocus());
    QTest::keyClick(window->txtPort(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));  // closed and gone
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), chosen.linkPath());
    EXPECT_EQ(serial::ReadSettings(SettingsFile()).port, chosen.linkPath());
    // The tray icon's tool tip hears of it.
    EXPECT_EQ(this->chosen, (std::vector<std::string>{chosen.linkPath()}));
}

TEST_F(SerialPortWindow, AFailedTestSaysWhyInTheWindow) {
    Open();
    const std::string missing = config / "no-such-port";
    Type(missing);
    window->cmdTest()->click();
    EXPECT_EQ(Status(), "MD stop did not go out on " + missing + ":\nCannot open port\n" + missing +
                            ": No such file or directory");
    EXPECT_TRUE(window->cmdTest()->isEnabled());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SerialPortWindow, EscapeKeepsEverythingAndABadFileIsNotOverwritten) {
    Open();
    Type("/dev/ttyUSB0");
    QTest::keyClick(window->txtPort(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), CORVINA_COM2_DEVICE);

    std::filesystem::create_directories(config.path() / "corvina");
    config.Write("corvina/corvina.conf", "port: /dev/ttyS0\n");
    Open();
    Type("/dev/ttyUSB0");
    QTest::keyClick(window->txtPort(), Qt::Key_Return);
    ASSERT_TRUE(window);
    EXPECT_EQ(Status(), "The settings file " + SettingsFile() +
                            ", line 1: \"port: /dev/ttyS0\" is not of the form key = value. Corvina does not use "
                            "the file until this is mended. The port is not saved, so that nothing in the file "
                            "is lost.");
    EXPECT_EQ(TempDir::ReadFile(SettingsFile()), "port: /dev/ttyS0\n");
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), CORVINA_COM2_DEVICE);
    EXPECT_TRUE(chosen.empty());  // nothing saved, nothing told
}

}  // namespace
