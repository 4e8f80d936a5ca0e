#pragma once

#include "bench/bench_recording.h"

namespace corvina::bench {

// In a process of its own (corvina-bench --player-cycles), with a Qt
// application and no player made before: eight times a player made, a 1 s
// track loaded and played to its end, the player destroyed. Reports the
// resident memory after the eighth against that before the first, and the
// eighth against the first. False if a track did not play.
bool BenchPlayerCycles(const ReportFigure& report);

}  // namespace corvina::bench
