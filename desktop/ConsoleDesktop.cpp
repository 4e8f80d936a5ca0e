#include "desktop/ConsoleDesktop.h"

namespace corvina::desktop {

ConsoleDesktop::ConsoleDesktop(std::ostream& errors) : errors_(errors) {}

void ConsoleDesktop::WaitForEvents(double maxSeconds) {
    clock_.Sleep(maxSeconds);
}

void ConsoleDesktop::ShowMessage(const std::string& text) {
    ++messagesShown_;
    errors_ << kApplicationName << ": " << text << std::endl;
}

}  // namespace corvina::desktop
