// "Start with Windows": the settings file's choice, and the system's entry
// that follows it (a fake here, which records what it was told and can fail).

#include "panel/Autostart.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using corvina::panel::Autostart;
using corvina::testing::TempDir;

class FakeEntry final : public corvina::panel::SessionEntry {
public:
    std::string Write(bool on) override {
        writes.push_back(on);
        if (!failure.empty()) return failure;
        present = on;
        return {};
    }
    bool Stands() const override { return present; }
    std::vector<bool> writes;
    bool present = false;
    std::string failure;
};

TEST(Autostart, ToggleSavesTheChoiceBesideThePortAndTheEntryFollows) {
    TempDir dir{"autostart-toggle"};
    const std::string file = dir.Write("corvina.conf", "# mine\nport = COM5\n");
    FakeEntry entry;
    Autostart autostart(file, entry);
    EXPECT_FALSE(autostart.Chosen());

    EXPECT_EQ(autostart.Toggle(), "");
    EXPECT_TRUE(autostart.Chosen());
    EXPECT_TRUE(entry.present);
    EXPECT_EQ(TempDir::ReadFile(file), "# mine\nport = COM5\nautostart = yes\n");

    EXPECT_EQ(autostart.Toggle(), "");
    EXPECT_FALSE(autostart.Chosen());
    EXPECT_FALSE(entry.present);
    EXPECT_EQ(TempDir::ReadFile(file), "# mine\nport = COM5\nautostart = no\n");
    EXPECT_EQ(entry.writes, (std::vector<bool>{true, false}));
}

TEST(Autostart, AFileWithAFaultIsNotTouchedNorIsTheEntry) {
    TempDir dir{"autostart-fault"};
    const std::string file = dir.Write("corvina.conf", "port = COM5\ncolour = red\n");
    FakeEntry entry;
    Autostart autostart(file, entry);
    const std::string message = autostart.Toggle();
    EXPECT_NE(message.find("line 2"), std::string::npos) << message;
    EXPECT_TRUE(entry.writes.empty());
    EXPECT_EQ(TempDir::ReadFile(file), "port = COM5\ncolour = red\n");
    EXPECT_EQ(autostart.Restore(), "");
    EXPECT_TRUE(entry.writes.empty());
}

TEST(Autostart, AnEntryTheSystemRefusesIsReported) {
    TempDir dir{"autostart-refused"};
    FakeEntry entry;
    entry.failure = "Access is denied";
    Autostart autostart(dir / "corvina.conf", entry);
    EXPECT_EQ(autostart.Toggle(), "Corvina cannot make Windows start it: Access is denied.");
    // The choice is kept, and the next start tries again.
    EXPECT_TRUE(autostart.Chosen());
    EXPECT_EQ(autostart.Restore(), "Corvina cannot make Windows start it: Access is denied.");
    EXPECT_EQ(entry.writes, (std::vector<bool>{true, true}));
}

// A "yes" writes the entry only where none stands (gone, or naming a
// program no longer there): another copy's entry stays as it is.
TEST(Autostart, EachStartMakesTheEntryMatchAnExplicitChoice) {
    TempDir dir{"autostart-restore"};
    struct Case {
        const char* contents;  // nullptr: no file
        bool standing;         // an entry names a program that is there
        std::vector<bool> writes;
    };
    const Case cases[] = {
        {"autostart = yes\n", false, {true}},
        {"autostart = yes\n", true, {}},
        {"autostart = no\n", true, {false}},
        {"autostart = no\n", false, {false}},
        {"port = COM5\n", true, {}},
        {"line = 40k\nautostart = yes\n", false, {true}},
        {nullptr, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.contents ? c.contents : "no file") + (c.standing ? ", an entry stands" : ""));
        const std::string file = c.contents ? dir.Write("corvina.conf", c.contents) : dir / "none.conf";
        FakeEntry entry;
        entry.present = c.standing;
        EXPECT_EQ(Autostart(file, entry).Restore(), "");
        EXPECT_EQ(entry.writes, c.writes);
    }
}

}  // namespace
