/*
 * Drives one serial port through a CommLayer, which does the actual I/O. OpenPort stores the
 * handle that later calls pass to the layer, so it comes first, then SetState, then the transfers;
 * ClosePort or the destructor gives the handle back. A handle of zero or less means no open port.
 * When the layer refuses or a write falls short, Failed copies the layer's reason into LastError_.
 */
#include "serial/clsCommHandler.h"

#include "serial/CommConstants.h"

namespace corvina::serial {

// SetState passes its parity and stop bit codes on unchanged, so the header's constants must equal
// the layer's; otherwise the build stops here.
static_assert(kNoParity == NOPARITY && kOneStopBit == ONESTOPBIT);

clsCommHandler::clsCommHandler(CommLayer& comm) : comm_(comm) {}

clsCommHandler::~clsCommHandler() {
    ClosePort();
}

CommTimeouts clsCommHandler::Timeouts() {
    CommTimeouts t;
    // A one-byte read, the only size used here, gives up after 1 x 1 + 1 = 2 ms.
    t.ReadIntervalTimeout = 1;
    t.ReadTotalTimeoutMultiplier = 1;
    t.ReadTotalTimeoutConstant = 1;
    // A write that has not left the port after its time on the wire and 5 s
    // more is held by flow control and ends as a write error. 1 ms a byte is
    // the least kernel32 can be told, more than ten times a byte's time on
    // the IR module's line.
    t.WriteTotalTimeoutMultiplier = 1;
    t.WriteTotalTimeoutConstant = 5000;
    return t;
}

// Returns false so that a caller can end with it. It must run before another layer call, which may
// overwrite the reason.
bool clsCommHandler::Failed() {
    LastError_ = comm_.LastError();
    if (!LastError_) LastError_ = {CommError::Kind::Failed, {}, "the port refused without saying why"};
    return false;
}

bool clsCommHandler::OpenPort(std::int16_t iCommNumber) {
    LastError_ = {};
    PortHandle_ = comm_.Open("COM" + std::to_string(iCommNumber) + ":");
    if (PortHandle_ <= 0) return Failed();
    comm_.SetTimeouts(PortHandle_, Timeouts());
    return true;
}

bool clsCommHandler::ClosePort() {
    if (PortHandle_ > 0) {
        comm_.Close(PortHandle_);
        // With the handle zeroed, a second close, such as the destructor's, does nothing.
        PortHandle_ = 0;
    }
    return true;
}

bool clsCommHandler::SetState(std::int32_t in_nBaud, std::int32_t in_eParity, std::int16_t in_nBits,
                              std::int32_t in_eStopBit) {
    CommState dcb;
    // Read first so that fields not set below, such as fOutxCtsFlow, keep the port's current
    // values.
    comm_.GetState(PortHandle_, dcb);
    dcb.DCBlength = sizeof(CommState);
    dcb.BaudRate = static_cast<std::uint32_t>(in_nBaud);
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 0;
    // Output pauses when the device sends byte 19 and resumes on 17, so a write can be held until
    // its timeout.
    dcb.fOutX = 1;
    dcb.fInX = 1;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = 0;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = static_cast<std::uint8_t>(in_nBits);
    dcb.Parity = static_cast<std::uint8_t>(in_eParity);
    dcb.StopBits = static_cast<std::uint8_t>(in_eStopBit);
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.ErrorChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    LastError_ = {};
    return comm_.SetState(PortHandle_, dcb) || Failed();
}

void clsCommHandler::CommWrite(std::string_view in_strData) {
    LastError_ = {};
    std::uint32_t written = 0;
    comm_.Write(PortHandle_, in_strData.data(), static_cast<std::uint32_t>(in_strData.size()), written);
    // The count decides, not the return value: the layer can return true for a write cut short by
    // its timeout.
    if (written != in_strData.size()) Failed();
}

LineGap clsCommHandler::SinceLineEnd() {
    if (PortHandle_ <= 0) return {LineGap::Kind::Unshared, 0};
    return comm_.SinceLineEnd(PortHandle_);
}

void clsCommHandler::NoteLineEnd() {
    if (PortHandle_ > 0) comm_.NoteLineEnd(PortHandle_);
}

bool clsCommHandler::ReadByte(std::string& buffer) {
    std::uint32_t read = 0;
    return comm_.Read(PortHandle_, buffer.data(), 1, read) && read == 1;
}

void clsCommHandler::CommRead(std::string& out_strData) {
    CommWrite("at\r\n");
    out_strData.clear();
    std::string buffer(1, ' ');
    if (ReadByte(buffer)) out_strData = buffer;
}

std::string clsCommHandler::CommReadChar() {
    std::string buffer(2, ' ');
    if (ReadByte(buffer)) return buffer.substr(0, 1);
    return {};
}

// Stop bits appear as their code: 9600 baud, no parity, 8 bits and one stop bit with CTS raised
// give "9600,0,8,0 CTS".
std::string clsCommHandler::GetCommStatus() {
    std::string status;
    CommState dcb;
    if (comm_.GetState(PortHandle_, dcb)) {
        status = std::to_string(dcb.BaudRate) + "," + std::to_string(dcb.Parity) + "," +
                 std::to_string(dcb.ByteSize) + "," + std::to_string(dcb.StopBits);
    } else {
        status = "Cannot get Comm State. ";
    }
    std::uint32_t modem = 0;
    if (comm_.GetModemStatus(PortHandle_, modem)) {
        if (modem & MS_CTS_ON) status += " CTS";
        if (modem & MS_DSR_ON) status += " DSR";
        if (modem & MS_RING_ON) status += " RING";
        if (modem & MS_RLSD_ON) status += " RLSD";
    } else {
        status += "Cannot get Comm Status.";
    }
    return status;
}

}  // namespace corvina::serial
