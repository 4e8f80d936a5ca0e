#pragma once

#include "serial/CommLayer.h"

#include <string>
#include <vector>

namespace corvina::ir {

// What became of a code: it went out, its send was cancelled before
// anything went out, or it failed, with the serial layer's error when the
// port was the cause. The words a message or a reply shows are made from it
// where it is shown.
struct SendOutcome {
    enum class Kind { Sent, Cancelled, Failed };
    Kind kind = Kind::Sent;
    // What failed ("Cannot open port", "Write error"), or the whole sentence
    // of a refusal that is no port's (a busy deck, a code value out of range).
    std::string what;
    serial::CommError error;  // none for a refusal that is no port's
    std::string hint;         // where to choose another port, where the program says

    static SendOutcome Sent() { return {}; }
    static SendOutcome Cancelled() { return {Kind::Cancelled, {}, {}, {}}; }
    static SendOutcome Failed(std::string what, serial::CommError error = {}, std::string hint = {}) {
        return {Kind::Failed, std::move(what), std::move(error), std::move(hint)};
    }

    bool IsSent() const { return kind == Kind::Sent; }
    bool IsFailed() const { return kind == Kind::Failed; }
    // A failure's lines: what failed, the error's "/dev/ttyS1: No such file
    // or directory", the hint; none unless it failed.
    std::vector<std::string> Lines() const {
        if (!IsFailed()) return {};
        std::vector<std::string> lines{what};
        if (error) lines.push_back(error.Text());
        if (!hint.empty()) lines.push_back(hint);
        return lines;
    }
    // The lines as a message box shows them, one below the other.
    std::string Message() const {
        std::string text;
        for (const std::string& line : Lines()) text += (text.empty() ? "" : "\n") + line;
        return text;
    }
};

}  // namespace corvina::ir
