// The Serial Port window on Qt, with real ports (pseudo-terminals), real
// time and a settings folder of the test's own.

#include "desktop/qt/QtDesktop.h"
#include "panel/qt/frmSerialPort.h"
#include "serial/CommLayer.h"
#include "serial/LineChoice.h"
#include "serial/PortChoice.h"
#include "tests/support/PortTestFixture.h"
#include "tests/support/PtyPort.h"
#include "tests/support/ScriptedClock.h"
#include "tests/support/TempDir.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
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
        serial::UseLine(serial::kLine46k);
    }
    void Open() {
        // As the tray program's window slot makes it.
        window = new frmSerialPort({desktop.services().clock, desktop.services().events,
                                    desktop.services().pointer, messages},
                                   [this](const std::string& device) { chosen.push_back(device); });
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
    corvina::testing::MessageRecorder messages;  // the window's questions, answered by the test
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
    EXPECT_EQ(serial::ReadSettings(SettingsFile()).Value(serial::kPortKey), chosen.linkPath());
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
    messages.answers = {true};  // should /dev/ttyUSB0 not be there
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

// The line: offered with its label, the one in use chosen; Test sends on
// the line chosen, OK saves it beside the port and uses it.
TEST_F(SerialPortWindow, TheLineIsChosenTestedAndSaved) {
    PtyPort chosen(config / "chosen");
    Open();
    const auto& options = window->optLines();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0]->text(), "&46 kHz (standard)");
    EXPECT_EQ(options[1]->text(), "&38 kHz (stronger, for receivers far away)");
    EXPECT_TRUE(options[0]->isChecked());
    EXPECT_FALSE(options[1]->isChecked());
    EXPECT_TRUE(window->findChild<QLabel*>() != nullptr);

    Type(chosen.linkPath());
    options[1]->click();
    ASSERT_TRUE(options[1]->isChecked());
    window->cmdTest()->click();
    if (chosen.TakesDataBits(7)) {
        const auto lines = chosen.WaitForLines(1, seconds(10));
        EXPECT_EQ(SentCodes(lines), (std::vector<std::int64_t>{500015040}));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].bytes.size(), 2528u);
        EXPECT_EQ(Status(), "MD stop went out on " + chosen.linkPath() + ".");
    } else {
        // What a port that takes only 8 data bits says; nothing went out.
        EXPECT_EQ(Status(), "MD stop did not go out on " + chosen.linkPath() + ":\nCannot set comm state\n" +
                                chosen.linkPath() + ": the port does not take 7 data bits");
        EXPECT_EQ(chosen.bytesReceived(), 0u);
    }
    // Testing chooses nothing.
    EXPECT_EQ(&serial::LineInUse(), &serial::kLine46k);

    window->txtPort()->setFocus();
    QTest::keyClick(window->txtPort(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(&serial::LineInUse(), &serial::kLine38k);
    const serial::Settings saved = serial::ReadSettings(SettingsFile());
    EXPECT_EQ(saved.Value(serial::kLineKey), "38k");
    EXPECT_EQ(saved.Value(serial::kPortKey), chosen.linkPath());

    // Opened again, the window shows the line in use; back to 46 kHz, the
    // file says so.
    Open();
    EXPECT_TRUE(window->optLines()[1]->isChecked());
    window->optLines()[0]->click();
    window->txtPort()->setFocus();
    QTest::keyClick(window->txtPort(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(&serial::LineInUse(), &serial::kLine46k);
    EXPECT_EQ(serial::ReadSettings(SettingsFile()).Value(serial::kLineKey), "46k");
}

// Saving the standard line into a file that names no line adds none.
TEST_F(SerialPortWindow, TheDefaultLineAddsNoLineToTheFile) {
    PtyPort present(config / "present");
    Open();
    Type(present.linkPath());
    QTest::keyClick(window->txtPort(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(serial::ReadSettings(SettingsFile()).Value(serial::kLineKey), std::nullopt);
    EXPECT_EQ(serial::ReadSettings(SettingsFile()).Value(serial::kPortKey), present.linkPath());
}

// A port that is not there now is saved only when the user says so: an
// adapter may be unplugged, but a mistyped name would silently lose every
// code from then on.
TEST_F(SerialPortWindow, APortThatIsNotThereIsSavedOnlyOnYes) {
    Open();
    const std::string missing = config / "ttyUSB9";
    Type(missing);
    QTest::keyClick(window->txtPort(), Qt::Key_Return);
    EXPECT_EQ(messages.questions, std::vector<std::string>{missing + " is not there now; save it anyway?"});
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Status(), "Not saved: " + missing + " is not there now.");
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), CORVINA_COM2_DEVICE);

    messages.answers = {true};
    QTest::keyClick(window->txtPort(), Qt::Key_Return);
    EXPECT_EQ(messages.questions.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(serial::ReadSettings(SettingsFile()).Value(serial::kPortKey), missing);
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), missing);

    // A port that is there is saved without a question.
    PtyPort present(config / "present");
    Open();
    Type(present.linkPath());
    QTest::keyClick(window->txtPort(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(messages.questions.size(), 2u);
    EXPECT_EQ(serial::ReadSettings(SettingsFile()).Value(serial::kPortKey), present.linkPath());
}

}  // namespace
