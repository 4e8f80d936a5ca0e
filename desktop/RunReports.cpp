/*
 * Keeps one line for each unfinished run, found again by the run's address, and rebuilds the whole
 * tool tip from these lines when one is added, changed or dropped. The resting text takes their
 * place only while no run has a line.
 */
#include "desktop/RunReports.h"

#include "desktop/Desktop.h"

#include <algorithm>

namespace corvina::desktop {

std::string RunReports::ToolTip(const std::vector<std::string>& finishing) {
    std::string tip;
    for (const std::string& what : finishing) {
        if (!tip.empty()) tip += "\n";
        tip += std::string(kApplicationName) + ": " + what;
    }
    return tip;
}

void RunReports::Finishing(const void* run, const std::string& what) {
    const auto it = std::find_if(finishing_.begin(), finishing_.end(), [run](const auto& f) { return f.first == run; });
    if (it != finishing_.end()) {
        if (it->second == what) return;
        it->second = what;
    } else {
        finishing_.emplace_back(run, what);
    }
    ShowToolTip();
}

void RunReports::Ended(const void* run, const std::string& outcome, bool watched) {
    // A run that never had a line leaves the tool tip as it is, but its outcome may still be
    // notified.
    if (std::erase_if(finishing_, [run](const auto& f) { return f.first == run; }) > 0) ShowToolTip();
    if (!watched && !outcome.empty()) notices_.Notify(kApplicationName, outcome);
}

void RunReports::AtRest(const std::string& what) {
    rest_ = what;
    // Otherwise the text waits in rest_ until the last run with a line has ended.
    if (finishing_.empty()) ShowToolTip();
}

void RunReports::ShowToolTip() {
    std::vector<std::string> lines;
    for (const auto& f : finishing_) lines.push_back(f.second);
    if (lines.empty() && !rest_.empty()) lines.push_back(rest_);
    notices_.SetToolTip(ToolTip(lines));
}

}  // namespace corvina::desktop
