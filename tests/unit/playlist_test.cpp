/*
 * Turns playlist bytes into lists of paths and compares them with tables of expected entries,
 * first in memory and then through files in a temporary folder. The in-memory cases pass the
 * folder as a short text, so splitting, comments, encoding and joining show without a disk. The
 * file cases look at two results of a call together: a refused file gives no list and one message
 * naming it, a good one gives a list, even an empty one, and no message.
 */
#include "desktop/testing/ScriptedClock.h"
#include "recorder/Playlist.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using corvina::desktop::testing::MessageRecorder;
using corvina::recorder::GetBaseName;
using corvina::recorder::GetParentFolderName;
using corvina::recorder::ParsePlaylist;
using corvina::recorder::ReadPlaylist;
using Entries = std::vector<std::string>;

// Parentheses pick the constructor of a count and a character; with braces the 1 would itself be
// taken as a character and the string would hold two.
const std::string kSep(1, corvina::recorder::kPathSeparator);

struct ParseCase {
    const char* what;
    std::string bytes;
    Entries entries;  // behind the folder "f" and the separator
};

TEST(ParsePlaylist, TakesEveryLineThatIsNeitherCommentNorBlank) {
    // The encoding is chosen for the whole input, not for each line: a stray \xE9 on the first
    // line makes it Windows-1252, so \xC3\xA9 on the second becomes two characters instead of one.
    // Literals are split after \xBF where a letter from a to f follows, as the hex escape would
    // swallow it. The row with a NUL gives its length, 4, since a plain literal would end at the
    // NUL.
    const std::vector<ParseCase> cases = {
        {"extended header, information lines, two files",
         "#EXTM3U\r\n#EXTINF:123,Artist - One\r\none.mp3\r\n#EXTINF:99,Two\r\nsub\\two.mp3\r\n",
         {"one.mp3", "sub\\two.mp3"}},
        {"only the very first character makes a comment", " #not a comment\r\n#\r\n", {" #not a comment"}},
        {"blank lines are skipped, a tab line is an entry", "   \r\n\r\n\t\r\n", {"\t"}},
        {"blanks around a line are kept", "  song.mp3 \r\n", {"  song.mp3 "}},
        {"an absolute line still gets the folder", "/music/a.ogg\rC:\\b.mp3", {"/music/a.ogg", "C:\\b.mp3"}},
        {"order kept, duplicates kept", "b\ra\rb", {"b", "a", "b"}},
        {"no terminator needed on the last line", "x", {"x"}},
        {"empty file", "", {}},
        {"comments only", "#EXTM3U\n#x\n", {}},
        {"LF ends a line", "a\nb\n\nc", {"a", "b", "c"}},
        {"LF CR is two ends, CR LF one", "a\n\rb\r\nc", {"a", "b", "c"}},
        {"a UTF-8 mark at the start is skipped", "\xEF\xBB\xBF#EXTM3U\r\nCaf\xC3\xA9.mp3", {"Caf\xC3\xA9.mp3"}},
        {"a UTF-8 mark before an entry is not part of it", "\xEF\xBB\xBF" "a.mp3", {"a.mp3"}},
        {"a mark elsewhere is content", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        {"not UTF-8: read as Windows-1252", "Caf\xE9 \x80.mp3\r\n\xC3\xA9", {"Caf\xC3\xA9 \xE2\x82\xAC.mp3", "\xC3\x83\xC2\xA9"}},
        {"NUL and other control bytes are content", std::string("a\0b\x01", 4), {std::string("a\0b\x01", 4)}},
    };
    for (const auto& c : cases) {
        Entries expected;
        for (const auto& e : c.entries) expected.push_back("f" + kSep + e);
        const auto parsed = ParsePlaylist(c.bytes, "f");
        EXPECT_EQ(parsed.entries, expected) << c.what;
        EXPECT_FALSE(parsed.tooMany) << c.what;
    }
}

// The paths are handled as text and need not exist. Repeated separators before the last component
// go together, so a//list.m3u gives a, and one at the end is passed over, so a/b/ gives a as well.
TEST(ParsePlaylist, FolderComesFromThePathWithoutItsLastComponent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b/list.m3u", "a/b"},
        {"/home/u/Music/list.m3u", "/home/u/Music"},
        {"list.m3u", ""},           // entries begin with the separator
        {"/list.m3u", "/"},         // the root keeps its separator: entries get two
        {"a//list.m3u", "a"},
        {"a/b/", "a"},
        {"", ""},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(GetParentFolderName(path), folder) << path;
    EXPECT_EQ(ParsePlaylist("x.mp3", GetParentFolderName("list.m3u")).entries, Entries{kSep + "x.mp3"});
    EXPECT_EQ(ParsePlaylist("x.mp3", GetParentFolderName("/list.m3u")).entries, Entries{"/" + kSep + "x.mp3"});
}

// Only the last dot cuts an extension off, so b.c.ogg keeps b.c, and a dot at the start belongs to
// the name.
TEST(ParsePlaylist, BaseNameIsTheLastComponentWithoutExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/m/Song One.mp3", "Song One"}, {"a/b.c.ogg", "b.c"}, {"/m/noext", "noext"},
        {"/m/.hidden", ".hidden"},       {"/m/dir/", "dir"},    {"plain.flac", "plain"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(GetBaseName(path), name) << path;
}

TEST(ParsePlaylist, MoreEntriesThanARunCountsAreFlagged) {
    std::string bytes;
    // Comments do not count: these 65534 lines hold 32767 entries, the largest number that is not
    // flagged. The text ends with LF, so the y added below is a line of its own and the 32768th
    // entry.
    for (int i = 0; i < 32767; ++i) bytes += "#c\nx\n";
    auto parsed = ParsePlaylist(bytes, "f");
    EXPECT_EQ(parsed.entries.size(), 32767u);
    EXPECT_FALSE(parsed.tooMany);
    parsed = ParsePlaylist(bytes + "y", "f");
    EXPECT_TRUE(parsed.tooMany);
}

class ReadPlaylistTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) { return dir.Write(name, bytes); }

    corvina::testing::TempDir dir{"playlist"};
    MessageRecorder messages;
};

TEST_F(ReadPlaylistTest, ReadsTheFileUnderItsOwnFolder) {
    const auto path = Write("list.m3u", "#EXTM3U\r\none.ogg\ntwo.ogg\r\n");
    const auto entries = ReadPlaylist(path, messages);
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (Entries{dir / "one.ogg", dir / "two.ogg"}));
    EXPECT_TRUE(messages.texts.empty());
    // No entries is a list, not a failure.
    ASSERT_TRUE(ReadPlaylist(Write("empty.m3u", ""), messages));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ReadPlaylistTest, AFileThatCannotBeReadIsReportedByName) {
    const auto missing = dir / "missing.m3u";
    // On Linux a folder can be opened for reading and only the read fails, so a successful open is
    // not enough to accept a path.
    const auto folder = dir.path().string();
    const auto unreadable = Write("locked.m3u", "a\n");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    // Root reads a file whatever its permission bits say, so the test tries it and leaves the
    // locked file out where it opens.
    const bool rootReadsAnyway = static_cast<bool>(std::ifstream(unreadable));

    for (const auto& path : {missing, folder, std::string(" "), std::string()}) {
        messages.texts.clear();
        EXPECT_FALSE(ReadPlaylist(path, messages)) << path;
        ASSERT_EQ(messages.texts.size(), 1u) << path;
        EXPECT_NE(messages.texts[0].find("\"" + path + "\""), std::string::npos) << messages.texts[0];
    }
    messages.texts.clear();
    if (!rootReadsAnyway) {
        EXPECT_FALSE(ReadPlaylist(unreadable, messages));
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_NE(messages.texts[0].find("locked.m3u"), std::string::npos);
    }
}

TEST_F(ReadPlaylistTest, AnOversizedPlaylistIsRefusedByName) {
    std::string bytes;
    for (int i = 0; i < 32768; ++i) bytes += "t.ogg\n";
    const auto path = Write("huge.m3u", bytes);
    EXPECT_FALSE(ReadPlaylist(path, messages));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("\"" + path + "\""), std::string::npos);
    EXPECT_NE(messages.texts[0].find("32767"), std::string::npos);
}

}  // namespace
