/*
 * Checks which character of a caption AccessKey picks as its key, in UTF-8 captions too, and when
 * there is none.
 */
#include "desktop/AccessKey.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(AccessKey, TheCharacterAfterTheFirstSingleAmpersand) {
    struct Case {
        const char* caption;
        std::optional<char32_t> key;
    };
    // Ampersands pair off from the left: in "&&&x" the first two are a literal one and the third
    // marks x.
    const Case cases[] = {
        {"Ports &found:", U'f'},
        {"&Port:", U'P'},
        {"Serial &Port...", U'P'},
        {"Tom && Jerry", std::nullopt},
        {"Tom && &Jerry", U'J'},
        {"&&&x", U'x'},
        {"no key", std::nullopt},
        {"ends in &", std::nullopt},
        {"", std::nullopt},
        {"&\xC3\xA9t\xC3\xA9", U'\u00E9'},     // "&été"
        {"&\xC3", std::nullopt},                 // cut short
        {"&\xC3x", std::nullopt},                // broken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(corvina::desktop::AccessKey(c.caption), c.key);
    }
}

}  // namespace
