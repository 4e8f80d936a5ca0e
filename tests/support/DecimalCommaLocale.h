#pragma once

#include "tests/support/TempDir.h"

#include <optional>
#include <string>

namespace corvina::testing {

// German numbers (3,5 for three and a half) for this process while the object
// lives, as a desktop program run by a German user has them: de_DE.UTF-8,
// compiled by localedef into a folder of the object's own and found through
// LOCPATH, so that the machine needs no German locale installed. Programs
// started meanwhile inherit LOCPATH only; they stay in their own locale.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // Empty when the locale is in effect, else why not.
    const std::string& problem() const { return problem_; }

private:
    TempDir folder_{"locale"};
    std::string problem_;
    std::string oldLocale_;
    std::optional<std::string> oldPath_;
};

}  // namespace corvina::testing
