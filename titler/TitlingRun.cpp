#include "titler/TitlingRun.h"

namespace corvina::titler {

namespace {
constexpr std::int32_t kPlay = 500015042;
constexpr std::int32_t kPause = 500015041;
constexpr std::int32_t kTrackNumberEntry = 500015010;
constexpr std::int32_t kTitleEntry = 500015060;
constexpr std::int32_t kStop = 500015040;
}  // namespace

std::int32_t DigitCode(std::int16_t digit) {
    // The deck's digit keys run 1 to 9 and then 0.
    if (digit >= 1 && digit <= 9) return 500015000 + (digit - 1);
    if (digit == 0) return 500015009;
    return 0;
}

void TitleCheckedTracks(ir::modSonyIR& ir, const TitleList& list,
                        const std::function<bool()>& stopBeforeNextItem) {
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        if (stopBeforeNextItem && stopBeforeNextItem()) return;
        if (!list.Checked(i)) continue;
        const int n = i + 1;
        ir.SendCode(kPlay);
        ir.SendCode(kPause);
        ir.SendCode(kTrackNumberEntry);
        ir.SendCode(DigitCode(static_cast<std::int16_t>(n / 10)));
        ir.SendCode(DigitCode(static_cast<std::int16_t>(n % 10)));
        ir.Pause(1500);
        ir.SendCode(kTitleEntry);
        ir.Pause(2000);
        ir.SendText(list.Text(i));
        ir.SendCode(kTitleEntry);
        ir.Pause(1500);
        ir.SendCode(kStop);
    }
}

}  // namespace corvina::titler
