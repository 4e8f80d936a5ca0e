/*
 * Checks that one run at a time holds the deck, within this process and between processes.
 * ClaimDeck takes the claim or returns a refused one that names the holder, DeckHolderNow asks
 * without claiming, and a lock on a record file carries the rule to other programs. The fixture
 * must point the environment at its own folder before a claim is made, since the record's path
 * comes from there. The last part gives record texts straight to the parser.
 */
#include "runtime/RunRecord.h"
#include "runtime/RunRecordPlatform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using corvina::runtime::ClaimDeck;
using corvina::runtime::DeckHolder;
using corvina::runtime::DeckHolderNow;
using corvina::runtime::DeckWatch;
using corvina::runtime::RunName;

// The folder where the programs meet, the test's own: no run of another
// program on the machine touches the test's record, nor the test theirs.
class RunRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Owner-only rights (0700) come first, because ClaimDeck refuses to run in a runtime
        // folder open to others, as the last case of ARecordThatCannotBeKeptRefusesTheRun shows.
        std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all);
#ifdef _WIN32
        old_ = Get("TMP");
        _putenv_s("TMP", folder_.path().string().c_str());
#else
        old_ = Get("XDG_RUNTIME_DIR");
        ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
#endif
    }
    void TearDown() override {
#ifdef _WIN32
        _putenv_s("TMP", old_ ? old_->c_str() : "");
#else
        if (old_)
            ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
#endif
    }
    // Copies the value at once, since the pointer from getenv may not outlive the change that
    // SetUp makes next. nullopt means unset, which TearDown keeps apart from an empty value.
    static std::optional<std::string> Get(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::string RecordPath() const { return folder_ / "corvina-run"; }

    corvina::testing::TempDir folder_{"run"};
    std::optional<std::string> old_;
};

// The same holder is worded in two ways: here picks "The recorder" for a reader in the holder's
// own process and "Corvina's recorder" for one elsewhere. Mid-sentence BusyMessage lowers the
// article to "the recorder", while a program's name stands as it is.
TEST(RunName, TheTrayProgramsPartsAndThePrograms) {
    const RunName part = RunName::Part("recorder");
    EXPECT_EQ(part.here, "The recorder");
    EXPECT_EQ(part.elsewhere, "Corvina's recorder");
    DeckHolder holder{part, "is recording track 3", 42, false};
    EXPECT_EQ(holder.Words(), "Corvina's recorder is recording track 3");
    EXPECT_EQ(holder.BusyMessage(), "The deck is busy: Corvina's recorder is recording track 3. Nothing was sent.");
    holder.here = true;
    EXPECT_EQ(holder.Words(), "The recorder is recording track 3");
    EXPECT_EQ(holder.BusyMessage(), "The deck is busy: the recorder is recording track 3. Nothing was sent.");
    const DeckHolder send{RunName::Program("corvina-send"), "is sending 3 codes", 7, false};
    EXPECT_EQ(send.BusyMessage(), "The deck is busy: corvina-send is sending 3 codes. Nothing was sent.");
}

TEST_F(RunRecordTest, OneRunHoldsTheDeckUntilItIsReleased) {
    int changes = 0;
    // The watch is called when the holder or its words change: the claim makes 1, the new
    // description 2, the end of the claim 3. The repeated description, the refused claim and the
    // move add nothing.
    const DeckWatch watch([&] { ++changes; });
    EXPECT_FALSE(DeckHolderNow());
    {
        auto recording = ClaimDeck(RunName::Part("recorder"), "is preparing the deck");
        ASSERT_TRUE(recording);
        EXPECT_EQ(changes, 1);
        recording.Describe("is recording track 3");
        EXPECT_EQ(changes, 2);
        recording.Describe("is recording track 3");  // no change, nothing told
        EXPECT_EQ(changes, 2);

        const auto titling = ClaimDeck(RunName::Part("titler"), "is titling track 1");
        EXPECT_FALSE(titling);
        EXPECT_TRUE(titling.holder().here);
        EXPECT_EQ(titling.holder().Words(), "The recorder is recording track 3");
        const auto now = DeckHolderNow();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->Words(), "The recorder is recording track 3");

        // A claim moved on is still the one claim.
        auto moved = std::move(recording);
        // The source of a move must be left empty. Both objects end with this block, and a second
        // release would break the count of 3 expected after it.
        EXPECT_FALSE(recording);
        EXPECT_TRUE(moved);
        EXPECT_FALSE(ClaimDeck(RunName::Part("titler"), "is titling track 1"));
        EXPECT_EQ(changes, 2);
    }
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(DeckHolderNow());
    auto titling = ClaimDeck(RunName::Part("titler"), "is titling track 1");
    EXPECT_TRUE(titling);
    titling.Release();
    EXPECT_FALSE(titling);
    EXPECT_FALSE(DeckHolderNow());
    // A refused claim releases nothing when it goes.
    auto first = ClaimDeck(RunName::Part("titler"), "is titling track 1");
    { const auto refused = ClaimDeck(RunName::Program("corvina-send"), "is sending 2 codes"); }
    // first must still hold the deck here: the refused claim is already destroyed, and its
    // destructor may not free what it never got.
    EXPECT_TRUE(DeckHolderNow());
}

// The record beside the line record is what another program sees: its
// lock conflicts with a second holder, here as from another program.
TEST_F(RunRecordTest, TheRecordNamesTheHolderToOtherPrograms) {
    const auto recording = ClaimDeck(RunName::Part("recorder"), "is recording track 3");
    ASSERT_TRUE(recording);
    std::unique_ptr<corvina::runtime::RecordHold> hold;
    std::string text;
    // Taking the record must fail even from the process that holds it, which rules out locks that
    // never conflict within one process, such as POSIX fcntl record locks. On Held, hold stays
    // empty and text receives the holder's record.
    ASSERT_EQ(corvina::runtime::TakeRunRecord(hold, text), corvina::runtime::RecordTake::Held);
    EXPECT_FALSE(hold);
    const auto holder = corvina::runtime::ParseRunRecord(text);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->Words(), "Corvina's recorder is recording track 3");
    EXPECT_EQ(holder->process, corvina::runtime::ThisProcess());
    EXPECT_EQ(holder->name.program, "corvina");
    EXPECT_EQ(text.size(), corvina::runtime::kRunRecordSize);
}

TEST_F(RunRecordTest, ARecordLeftBehindWithoutItsLockHoldsNothing) {
    // A holder that crashed leaves its text; the lock went with its process.
    const DeckHolder gone{RunName::Part("recorder"), "is recording track 3", 999999, false};
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before DeckHolderNow looks.
    std::ofstream(RecordPath(), std::ios::binary) << corvina::runtime::RunRecordText(gone);
    EXPECT_FALSE(DeckHolderNow());
    EXPECT_TRUE(ClaimDeck(RunName::Program("corvina-send"), "is sending 2 codes"));
}

#ifndef _WIN32
// Another program holds the deck, then dies without a word: its claim goes
// with it.
TEST_F(RunRecordTest, AnotherProgramsRunHoldsTheDeckUntilItsProcessEnds) {
    // The pipe orders the two processes: the parent's read blocks until the child has tried its
    // claim, so the parent's own attempt cannot come first.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto claim = ClaimDeck(RunName::Part("recorder"), "is recording track 3");
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome travels as a byte.
        const char byte = claim ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // With the parent's copy of the write end closed, a child that dies before writing gives a
    // read of 0 and a failure here instead of an endless wait.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(byte, 'y');

    const auto refused = ClaimDeck(RunName::Program("corvina-send"), "is sending 2 codes");
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.holder().here);
    EXPECT_EQ(refused.holder().process, child);
    EXPECT_EQ(refused.holder().BusyMessage(),
              "The deck is busy: Corvina's recorder is recording track 3. Nothing was sent.");
    const auto now = DeckHolderNow();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->Words(), "Corvina's recorder is recording track 3");

    ::kill(child, SIGKILL);
    int status = 0;
    // SIGKILL lets no destructor run, and waitpid returns only once the child has ended. Without
    // this wait the next check could run while the child still holds the deck.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(DeckHolderNow());
    EXPECT_TRUE(ClaimDeck(RunName::Program("corvina-send"), "is sending 2 codes"));
}
#endif

#ifndef _WIN32
// The one-run rule never goes silently off: a link or a FIFO in the record's
// place is made anew as a plain file, which fences the run as ever; a folder
// there, or a runtime folder that the user's other programs do not share,
// refuses the run, naming the path and the reason.
TEST_F(RunRecordTest, ARecordThatCannotBeKeptRefusesTheRun) {
    const corvina::testing::TempDir elsewhere("elsewhere");
    // The planted link points to this file. Writing the record through the link would change its
    // text, which the last line of the test checks.
    const std::string victim = elsewhere / "victim";
    std::ofstream(victim) << "precious\n";
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string refusal;  // empty: the run is fenced
    };
    const std::string path = RecordPath();
    const Case cases[] = {
        {"a link", [&] { ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0); }, ""},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, ""},
        {"a folder", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
         "Cannot keep the record of the run on the deck: " + path + ": a folder. Nothing was sent."},
        {"a runtime folder open to others",
         [&] { std::filesystem::permissions(folder_.path(), std::filesystem::perms::all); },
         "Cannot keep the record of the run on the deck: XDG_RUNTIME_DIR (" + std::string(folder_.path()) +
             ") is no folder of the user's alone. Nothing was sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.plant();
        auto claim = ClaimDeck(RunName::Program("corvina-send"), "is sending 2 codes");
        if (!c.refusal.empty()) {
            EXPECT_FALSE(claim);
            EXPECT_EQ(claim.RefusalMessage(), c.refusal);
            EXPECT_FALSE(DeckHolderNow());
            // Back to 0700, so that the open folder does not carry over into a later case.
            std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all);
            continue;
        }
        ASSERT_TRUE(claim);
        struct stat st {};
        // lstat looks at the path itself; stat would follow a link left in place and report the
        // regular file behind it.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Another program sees the run in the record.
        std::string text;
        ASSERT_TRUE(corvina::runtime::RunRecordHeld(text));
        const auto holder = corvina::runtime::ParseRunRecord(text);
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->Words(), "corvina-send is sending 2 codes");
    }
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(victim).rdbuf()), {}), "precious\n");
}
#endif

TEST(RunRecordText, OnlyAWholeRecordOfPrintableTextIsRead) {
    DeckHolder holder{{"The recorder", "Corvina's recorder", "corvina"}, "is recording track 3", 1234, false};
    const auto back = corvina::runtime::ParseRunRecord(corvina::runtime::RunRecordText(holder));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name.program, "corvina");
    EXPECT_EQ(back->Words(), "Corvina's recorder is recording track 3");
    EXPECT_EQ(back->process, 1234);
    EXPECT_FALSE(back->holdsPort);
    holder.holdsPort = true;  // a held key
    EXPECT_TRUE(corvina::runtime::ParseRunRecord(corvina::runtime::RunRecordText(holder))->holdsPort);

    // What another program wrote goes into messages and LIRC replies: no
    // line break, no control character, nothing beyond printable ASCII.
    const std::string hostile =
        "corvina-run 1\nprocess=5\nhere=x\nelsewhere=Evil\x1b[2J\r\xc3\xa9\ndoing=is \x07" + std::string(500, 'z') +
        "\n\n";
    const auto cleaned = corvina::runtime::ParseRunRecord(hostile);
    ASSERT_TRUE(cleaned);
    // Each unwanted byte becomes one question mark: the escape gives the first, then the carriage
    // return and the two bytes of é give three.
    EXPECT_EQ(cleaned->name.elsewhere, "Evil?[2J???");
    EXPECT_EQ(cleaned->doing.substr(0, 5), "is ?z");
    // The words came in as 3 + 1 + 500 = 504 characters and are cut to 160 at most.
    EXPECT_LE(cleaned->doing.size(), 160u);

    // In turn: nothing, no header, a text that breaks off, a process that is no number, a missing
    // elsewhere line, another format number, and 5000 line ends. Each is refused whole rather than
    // read as a holder with gaps.
    for (const std::string& junk :
         {std::string(), std::string("garbage\n"), std::string("corvina-run 1\nprocess=5\nhere=x\n"),
          std::string("corvina-run 1\nprocess=x5\nhere=x\nelsewhere=y\ndoing=z\n\n"),
          std::string("corvina-run 1\nprocess=5\nhere=x\ndoing=z\n\n"),
          std::string("corvina-run 2\nprocess=5\nhere=x\nelsewhere=y\ndoing=z\n\n"), std::string(5000, '\n')}) {
        SCOPED_TRACE(junk);
        EXPECT_FALSE(corvina::runtime::ParseRunRecord(junk));
    }
}

}  // namespace
