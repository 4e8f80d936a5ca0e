#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvina::desktop {

// What the program's icon in the notification area shows besides its menu.
class Notices {
public:
    virtual ~Notices() = default;
    // The icon's tool tip; empty for none.
    virtual void SetToolTip(const std::string& text) = 0;
    // A notification beside the icon (a desktop notification or a balloon).
    virtual void Notify(const std::string& title, const std::string& text) = 0;
};

// How the recorder's and the titler's runs are seen beyond their windows:
// a run whose window was closed keeps a line of the icon's tool tip ("Corvina:
// finishing the recording, track 3") until it ends, and every run's end is
// told in a notification, unless its window was in view to the end. A run
// without a window (Send Text) keeps its line the same way. With no run to
// tell, the tool tip says what the program does at rest.
class RunReports {
public:
    explicit RunReports(Notices& notices) : notices_(notices) {}

    // The run's window has gone while the run goes on; what is left to do,
    // "finishing the recording, track 3". Called again as that changes.
    void Finishing(const void* run, const std::string& what);
    // The run has ended, so; watched: its window was in view to the end,
    // and the user saw it end there.
    void Ended(const void* run, const std::string& outcome, bool watched);

    // What the tool tip says while no run is told there, "sends to
    // /dev/ttyUSB0"; empty for none.
    void AtRest(const std::string& what);

    // The tool tip for these lines of finishing runs.
    static std::string ToolTip(const std::vector<std::string>& finishing);

private:
    void ShowToolTip();

    Notices& notices_;
    std::vector<std::pair<const void*, std::string>> finishing_;
    std::string rest_;
};

}  // namespace corvina::desktop
