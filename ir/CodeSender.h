#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace corvina::ir {

// Sends one code at a time, for the services (corvina-lircd, corvina-mqtt),
// which report a failure to their client instead of showing it.
class CodeSender {
public:
    virtual ~CodeSender() = default;
    // Returns once the code's line has left the port: empty then, else the
    // failure's lines ("Cannot open port", "/dev/ttyS1: No such file or
    // directory"). A true from cancelled (asked while the port is tried)
    // ends it at once with nothing sent and no failure.
    virtual std::vector<std::string> Send(std::int32_t code, const std::function<bool()>& cancelled) = 0;
    // A held key: the code's frame again and again, back to back, while
    // held(frames sent so far) is true, asked after each frame. Returns
    // once the last frame has left, with the failure's lines if any.
    virtual std::vector<std::string> Hold(std::int32_t code, const std::function<bool(int)>& held,
                                          const std::function<bool()>& cancelled) = 0;
};

// Sends through the IR module on the console's desktop (log and program are
// its stream and name), with the pacing of every other sender; what a send
// would show comes back as its lines instead. The log also says, once, why
// the record of the last line was replaced or cannot be shared.
class ConsoleSender final : public CodeSender {
public:
    ConsoleSender(std::ostream& log, std::string program);
    ~ConsoleSender() override;
    ConsoleSender(const ConsoleSender&) = delete;
    ConsoleSender& operator=(const ConsoleSender&) = delete;

    std::vector<std::string> Send(std::int32_t code, const std::function<bool()>& cancelled) override;
    std::vector<std::string> Hold(std::int32_t code, const std::function<bool(int)>& held,
                                  const std::function<bool()>& cancelled) override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace corvina::ir
