/*
 * Lays out the port dialog, fills it from the chooser and hands the typed port and checked line
 * back to it for a test or a save. The text field is what counts; the list merely fills it in. A
 * test can handle events while it sends, so testing_ holds off a second test, OK, Cancel and
 * closing until the result is in.
 */
#include "panel/qt/frmSerialPort.h"

#include "serial/PortChoice.h"

#include <QCloseEvent>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace corvina::panel {

frmSerialPort::frmSerialPort(desktop::Services services, std::function<void(const std::string&)> chosen)
    : chooser_(services, std::move(chosen)),
      lstPorts_(new QListWidget(this)),
      txtPort_(new QLineEdit(this)),
      cmdTest_(new QPushButton(QStringLiteral("&Test"), this)),
      lblStatus_(new QLabel(this)),
      lines_(new QButtonGroup(this)) {
    setWindowTitle(QString::fromUtf8(SerialPortChooser::kTitle));
    lstPorts_->setObjectName(QStringLiteral("lstPorts"));
    txtPort_->setObjectName(QStringLiteral("txtPort"));
    cmdTest_->setObjectName(QStringLiteral("cmdTest"));
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));

    auto* found = new QLabel(QStringLiteral("Ports &found:"), this);
    found->setBuddy(lstPorts_);
    auto* port = new QLabel(QStringLiteral("&Port:"), this);
    port->setBuddy(txtPort_);
    auto* line = new QLabel(QString::fromUtf8(SerialPortChooser::kLineCaption), this);
    auto* lineChoices = new QHBoxLayout;
    // Buttons are made in the order of Lines(), and each one's id is its index there, which
    // ChosenLine relies on to get from the checked button back to the format.
    for (const serial::LineFormat* format : SerialPortChooser::Lines()) {
        // The digit at the start is its access key: Alt+4, Alt+3.
        auto* option = new QRadioButton(QStringLiteral("&") + QString::fromUtf8(format->label.data(),
                                                                                static_cast<int>(format->label.size())),
                                        this);
        option->setObjectName(QStringLiteral("optLine") + QString::fromUtf8(format->name.data(),
                                                                            static_cast<int>(format->name.size())));
        // Compares addresses, as the line in use is expected to be one of the entries of Lines().
        option->setChecked(format == &SerialPortChooser::LineInUse());
        lines_->addButton(option, static_cast<int>(optLines_.size()));
        optLines_.push_back(option);
        lineChoices->addWidget(option);
    }
    lineChoices->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    cmdOk_ = buttons->button(QDialogButtonBox::Ok);
    cmdCancel_ = buttons->button(QDialogButtonBox::Cancel);
    // Enter anywhere but on Test is OK; Test is pressed with Space or Alt+T.
    cmdOk_->setDefault(true);
    cmdTest_->setAutoDefault(false);
    lblStatus_->setWordWrap(true);
    lblStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for three lines is kept from the start, so a longer result does not push the buttons
    // down.
    lblStatus_->setMinimumHeight(fontMetrics().lineSpacing() * 3);
    lblStatus_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* grid = new QGridLayout(this);
    grid->addWidget(found, 0, 0, 1, 3);
    grid->addWidget(lstPorts_, 1, 0, 1, 3);
    grid->addWidget(port, 2, 0);
    grid->addWidget(txtPort_, 2, 1);
    grid->addWidget(cmdTest_, 2, 2);
    grid->addWidget(line, 3, 0);
    grid->addLayout(lineChoices, 3, 1, 1, 2);
    grid->addWidget(lblStatus_, 4, 0, 1, 3);
    grid->addWidget(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    setTabOrder(lstPorts_, txtPort_);
    setTabOrder(txtPort_, cmdTest_);
    // The radio buttons are chained one after another behind Test, however many lines there are,
    // and OK follows the last.
    QWidget* previous = cmdTest_;
    for (QRadioButton* option : optLines_) {
        setTabOrder(previous, option);
        previous = option;
    }
    setTabOrder(previous, cmdOk_);
    setTabOrder(cmdOk_, cmdCancel_);

    const std::string inUse = SerialPortChooser::DeviceInUse();
    chooser_.ListPorts();
    for (const serial::PortInfo& info : chooser_.Ports()) {
        auto* item = new QListWidgetItem(QString::fromStdString(SerialPortChooser::EntryText(info)), lstPorts_);
        // The bare device goes along as data because the visible text also holds the description:
        // "/dev/ttyUSB0  (USB serial adapter)" must put just "/dev/ttyUSB0" in the field.
        item->setData(Qt::UserRole, QString::fromStdString(info.device));
        // Selecting here does not touch the field, since currentItemChanged is connected only
        // after the list is filled. The field gets the device in use further down, even when no
        // entry matches it.
        if (serial::SameDevice(info.device, inUse)) lstPorts_->setCurrentItem(item);
    }
    if (chooser_.Ports().empty()) {
        // This entry carries no device data, and without flags it can be neither selected nor
        // enabled.
        auto* none = new QListWidgetItem(QStringLiteral("No serial ports found."), lstPorts_);
        none->setFlags(Qt::NoItemFlags);
    }
    lstPorts_->setMinimumHeight(fontMetrics().lineSpacing() * 5);
    // Choosing a port of the list, by mouse or arrow key, puts it in the field.
    connect(lstPorts_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // item is null when the list loses its current entry; the check for valid data keeps the
        // "No serial ports found." entry out of the field.
        if (item && item->data(Qt::UserRole).isValid()) txtPort_->setText(item->data(Qt::UserRole).toString());
    });
    txtPort_->setText(QString::fromStdString(inUse));
    SetStatus("Sends go to " + inUse + " now.");
    connect(cmdTest_, &QPushButton::clicked, this, &frmSerialPort::RunTest);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmSerialPort::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmSerialPort::reject);
    // At least 60 average characters wide; the height stays that of the size hint.
    resize(sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 60, 0)));
    txtPort_->setFocus();
    // With the whole name selected, typing replaces it at once.
    txtPort_->selectAll();
}

void frmSerialPort::SetStatus(const std::string& text) { lblStatus_->setText(QString::fromStdString(text)); }

// checkedId() is -1 while no button is checked, and the line in use then stands; an id of 1 gives
// Lines()[1].
const serial::LineFormat& frmSerialPort::ChosenLine() const {
    const int chosen = lines_->checkedId();
    return chosen >= 0 ? *SerialPortChooser::Lines()[chosen] : SerialPortChooser::LineInUse();
}

void frmSerialPort::RunTest() {
    // Events handled during the send could bring a second click here, so a nested call returns at
    // once.
    if (testing_) return;
    testing_ = true;
    const std::string device = txtPort_->text().toStdString();
    // Used for both directions, so that what is switched off before the send is exactly what comes
    // back after it.
    const auto enable = [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{lstPorts_, txtPort_, cmdTest_, cmdOk_, cmdCancel_})
            w->setEnabled(on);
        for (QRadioButton* option : optLines_) option->setEnabled(on);
    };
    enable(false);
    SetStatus("Sending MD stop to " + serial::NormalizedDevice(device) + "...");
    const std::string result = chooser_.Test(device, ChosenLine());
    enable(true);
    testing_ = false;
    SetStatus(result);
    // Back in the field, where Enter is OK.
    txtPort_->setFocus();
}

void frmSerialPort::accept() {
    if (testing_) return;
    // The dialog stays open on any problem, showing the reason, so the user can correct the port
    // and press OK again.
    const std::string problem = chooser_.Save(txtPort_->text().toStdString(), ChosenLine());
    if (!problem.empty()) {
        SetStatus(problem);
        return;
    }
    QDialog::accept();
    // QDialog::accept has already hidden the dialog, so this close does not turn into a reject in
    // QDialog::closeEvent.
    close();
}

void frmSerialPort::reject() {
    // Esc reaches this even while the Cancel button is disabled, so the flag is checked here as
    // well.
    if (testing_) return;
    QDialog::reject();
    close();
}

void frmSerialPort::closeEvent(QCloseEvent* event) {
    // The window has to stay during a test, because RunTest still updates its widgets once the
    // send returns. Otherwise QDialog::closeEvent rejects a visible dialog, so the title bar's
    // close button works as Cancel.
    if (testing_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace corvina::panel
