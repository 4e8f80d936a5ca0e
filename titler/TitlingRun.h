#pragma once

#include "ir/modSonyIR.h"

#include <cstdint>
#include <functional>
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

// The titles in a pasted text: its lines (ended by CR LF, CR or LF) with the
// blanks around them taken off, empty ones left out. UTF-8.
std::vector<std::string> PastedTitles(std::string_view text);

// Titles every item checked at the moment the run reaches it: item i names
// track i + 1. stopBeforeNextItem, when given, is asked before each item; a
// true answer ends the run there.
void TitleCheckedTracks(ir::modSonyIR& ir, const TitleList& list,
                        const std::function<bool()>& stopBeforeNextItem = {});

}  // namespace corvina::titler
