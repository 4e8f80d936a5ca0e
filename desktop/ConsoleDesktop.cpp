/*
 * Writes messages as prefixed lines to the stream given at construction, and turns a wait for
 * events into a plain sleep.
 */
#include "desktop/ConsoleDesktop.h"

namespace corvina::desktop {

ConsoleDesktop::ConsoleDesktop(std::ostream& errors, std::string program)
    : errors_(errors), program_(std::move(program)) {}

void ConsoleDesktop::WaitForEvents(double maxSeconds) {
    clock_.Sleep(maxSeconds);
}

void ConsoleDesktop::ShowMessage(const std::string& text) {
    ++messagesShown_;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // For the last line end is npos, and npos - start is at least what remains, so substr
        // takes the rest.
        errors_ << program_ << ": " << text.substr(start, end - start) << '\n';
        if (end == std::string::npos) break;
        start = end + 1;
    }
    errors_.flush();
}

bool ConsoleDesktop::AskYesNo(const std::string& question) {
    ShowMessage(question + " No.");
    return false;
}

}  // namespace corvina::desktop
