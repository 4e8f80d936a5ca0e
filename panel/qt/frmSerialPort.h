#pragma once

#include "desktop/Desktop.h"
#include "panel/SerialPortChooser.h"

#include <QDialog>

#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace corvina::panel {

// The Serial Port window on Qt: the machine's ports, a field for the device,
// Test, the line, and OK / Cancel. What it does is SerialPortChooser's.
class frmSerialPort final : public QDialog {
public:
    // chosen hears of the device saved with OK.
    explicit frmSerialPort(desktop::Services services, std::function<void(const std::string&)> chosen = {});

    QListWidget* lstPorts() const { return lstPorts_; }
    QLineEdit* txtPort() const { return txtPort_; }
    QPushButton* cmdTest() const { return cmdTest_; }
    QLabel* lblStatus() const { return lblStatus_; }
    // One for each of SerialPortChooser::Lines(), in their order.
    const std::vector<QRadioButton*>& optLines() const { return optLines_; }

    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RunTest();
    void SetStatus(const std::string& text);
    const serial::LineFormat& ChosenLine() const;

    SerialPortChooser chooser_;
    QListWidget* lstPorts_;
    QLineEdit* txtPort_;
    QPushButton* cmdTest_;
    QLabel* lblStatus_;
    std::vector<QRadioButton*> optLines_;
    QButtonGroup* lines_;
    QPushButton* cmdOk_;
    QPushButton* cmdCancel_;
    // While the test's send runs, events are handled: the window stays until
    // it returns.
    bool testing_ = false;
};

}  // namespace corvina::panel
