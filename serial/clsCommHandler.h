#pragma once

#include "desktop/Desktop.h"
#include "serial/CommLayer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvina::serial {

// One serial port, opened by number, used synchronously. The IR module makes
// one for every code it sends and drops it after.
class clsCommHandler {
public:
    clsCommHandler(CommLayer& comm, desktop::Messages& messages);
    ~clsCommHandler();
    clsCommHandler(const clsCommHandler&) = delete;
    clsCommHandler& operator=(const clsCommHandler&) = delete;

    bool OpenPort(std::int16_t iCommNumber);
    bool ClosePort();
    void CommRead(std::string& out_strData);
    std::string CommReadChar();
    void CommWrite(std::string_view in_strData);
    std::string GetCommStatus();
    bool SetState(std::int32_t in_nBaud, std::int32_t in_eParity, std::int16_t in_nBits,
                  std::int32_t in_eStopBit);

    std::int32_t PortHandle() const { return PortHandle_; }

    static CommTimeouts Timeouts();

private:
    bool ReadByte(std::string& buffer);

    CommLayer& comm_;
    desktop::Messages& messages_;
    std::int32_t PortHandle_ = 0;
};

}  // namespace corvina::serial
