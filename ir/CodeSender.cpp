/*
 * Runs the IR module on a console desktop and returns what a send would have shown as lines. Send
 * and Hold clear the shared collector, run the module, then copy out what it gathered, so calls on
 * one sender must not overlap.
 */
#include "ir/CodeSender.h"

#include "desktop/ConsoleDesktop.h"
#include "desktop/SystemClock.h"
#include "ir/modSonyIR.h"

namespace corvina::ir {

namespace {

// Keeps the lines of every message that a send shows.
class FailureLines final : public desktop::Messages {
public:
    void ShowMessage(const std::string& text) override {
        std::size_t start = 0;
        // "a\nb" gives "a" and "b"; an empty text still gives one empty line.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        lines.push_back(text.substr(start));
    }
    // Nobody is there to answer, so the question is kept as lines and the answer is no.
    bool AskYesNo(const std::string& question) override {
        ShowMessage(question);
        return false;
    }
    std::vector<std::string> lines;
};

}  // namespace

struct ConsoleSender::Parts {
    Parts(std::ostream& log, std::string program)
        : console(log, std::move(program)), ir({clock, console, console, failures}, serial::PlatformCommLayer()) {}
    // These three stand before ir because its initialiser uses them, and members are built in
    // declaration order.
    desktop::SystemClock clock;
    desktop::ConsoleDesktop console;
    FailureLines failures;
    modSonyIR ir;
};

// The notice handler keeps a reference to log, so the stream must outlive this sender; program is
// copied.
ConsoleSender::ConsoleSender(std::ostream& log, std::string program)
    : parts_(std::make_unique<Parts>(log, program)) {
    // Why the record shared with the user's other senders was replaced or
    // cannot be used goes into the service's log, once for each reason.
    serial::PlatformCommLayer().SetNotices([&log, program](const std::string& text) {
        log << (program + ": " + text + "\n") << std::flush;
    });
}

// Replaces the handler that refers to log, before parts_ goes.
ConsoleSender::~ConsoleSender() {
    serial::PlatformCommLayer().SetNotices({});
}

std::vector<std::string> ConsoleSender::Send(std::int32_t code, const std::function<bool()>& cancelled) {
    parts_->failures.lines.clear();
    parts_->ir.SendCode(code, cancelled);
    return parts_->failures.lines;
}

std::vector<std::string> ConsoleSender::Hold(std::int32_t code, const std::function<bool(int)>& held,
                                             const std::function<bool()>& cancelled) {
    parts_->failures.lines.clear();
    parts_->ir.HoldCode(code, held, cancelled);
    return parts_->failures.lines;
}

}  // namespace corvina::ir
