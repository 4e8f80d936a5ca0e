#pragma once

#include "desktop/Desktop.h"
#include "tests/support/PtyPort.h"

#include <functional>

namespace corvina::bench {

using ReportFigure = std::function<void(const char* what, double value, const char* unit, double low, double high)>;

// Records a playlist of three short tones made with sox, with the real player
// and the given (Qt) desktop, sending through the pseudo-terminal, and reports
// the CPU share while the tracks play and over the rest of the run. False if
// the run itself failed.
bool BenchRecording(desktop::Services services, testing::PtyPort& pty, const ReportFigure& report);

// Starts runs of a playlist of 200 local files and one that cannot be
// played, with the real player, answers No to the question and reports the
// median time from Go! to the question. False if a run asked nothing or
// sent a code.
bool BenchLook(desktop::Services services, testing::PtyPort& pty, const ReportFigure& report);

}  // namespace corvina::bench
