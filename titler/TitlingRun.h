#pragma once

#include "ir/modSonyIR.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::titler {

// The code value sent for one decimal digit of a track number; 0 for any
// value that is no digit.
std::int32_t DigitCode(std::int16_t digit);

// What the titling run reads of the title list. It asks again at every item,
// because the user may edit and check items while the run waits.
class TitleList {
public:
    virtual ~TitleList() = default;
    virtual int Count() const = 0;
    virtual bool Checked(int index) const = 0;
    virtual std::string Text(int index) const = 0;  // UTF-8
};

// The title list has an item a track, item i for track i + 1, each titled
// "Track #n" until the user edits it.
inline constexpr int kTracks = 30;
std::string DefaultTitle(int track);

// The titles in a pasted text: its lines (ended by CR LF, CR or LF) with the
// blanks around them taken off, empty ones left out. UTF-8.
std::vector<std::string> PastedTitles(std::string_view text);

// A pasted text of several titles fills the item `current` and those after
// it, a title each while the `count` items last, through fill(index, title),
// which checks the item too; with none current (-1), from the first. Returns
// the item filled first, to be chosen; nothing for fewer than two titles,
// which are left to the usual paste.
std::optional<int> PasteTitles(std::string_view text, int current, int count,
                               const std::function<void(int index, const std::string& title)>& fill);

// Titles every item checked at the moment the run reaches it: item i names
// track i + 1. stopBeforeNextItem, when given, is asked before each item; a
// true answer ends the run there.
void TitleCheckedTracks(ir::modSonyIR& ir, const TitleList& list,
                        const std::function<bool()>& stopBeforeNextItem = {});

}  // namespace corvina::titler
