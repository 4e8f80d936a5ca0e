#include "ir/CodeSender.h"

#include "desktop/ConsoleDesktop.h"
#include "desktop/SystemClock.h"
#include "ir/modSonyIR.h"

namespace corvina::ir {

namespace {

// A send's messages are its outcome's words: the outcome itself is told.
class Unshown final : public desktop::Messages {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
};

}  // namespace

struct ConsoleSender::Parts {
    Parts(std::ostream& log, std::string program)
        : console(log, std::move(program)), ir({clock, console, console, failures}, serial::PlatformCommLayer()) {}
    desktop::SystemClock clock;
    desktop::ConsoleDesktop console;
    Unshown failures;
    modSonyIR ir;
};

ConsoleSender::ConsoleSender(std::ostream& log, std::string program)
    : parts_(std::make_unique<Parts>(log, program)) {
    // Why the record shared with the user's other senders was replaced or
    // cannot be used goes into the service's log, once for each reason.
    serial::PlatformCommLayer().SetNotices([&log, program](const std::string& text) {
        log << (program + ": " + text + "\n") << std::flush;
    });
}

ConsoleSender::~ConsoleSender() {
    serial::PlatformCommLayer().SetNotices({});
}

SendOutcome ConsoleSender::Send(std::int32_t code, const std::function<bool()>& cancelled) {
    return parts_->ir.SendCode(code, cancelled);
}

SendOutcome ConsoleSender::Hold(std::int32_t code, const std::function<bool(int)>& held,
                                const std::function<bool()>& cancelled) {
    return parts_->ir.HoldCode(code, held, cancelled);
}

}  // namespace corvina::ir
