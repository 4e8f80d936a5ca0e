/*
 * Checks the path from playlist bytes to the entries a player gets, where an entry keeps both the
 * line as written and the path made from it. The ParsePlaylist tests work in memory on line ends,
 * encodings, relative and absolute lines and the limit on entries. The ReadPlaylist tests put
 * files in a temporary folder and check the list together with the recorded messages, so a refusal
 * has to be reported once and a success not at all. Branches for Windows and for POSIX cover what
 * differs in path forms, error words and special files.
 */
#include "tests/support/ScriptedClock.h"
#include "recorder/Paths.h"
#include "recorder/Playlist.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "text/win32/ErrorText.h"
#endif

namespace {

using corvina::testing::MessageRecorder;
using corvina::recorder::GetBaseName;
using corvina::recorder::GetParentFolderName;
using corvina::recorder::ParsePlaylist;
using corvina::recorder::ReadPlaylist;
using Entries = std::vector<std::string>;

// A backslash on Windows and a slash elsewhere, as the joined paths below show. Built with
// parentheses, since braces would make a string of two characters.
const std::string kSep(1, corvina::recorder::kPathSeparator);

// What the player is given for each entry.
Entries Paths(const std::vector<corvina::recorder::PlaylistEntry>& entries) {
    Entries paths;
    for (const auto& e : entries) paths.push_back(e.path);
    return paths;
}

// The rows hold relative lines only, since an absolute one would not be put behind the folder. The
// bytes are a std::string so that a row can contain NUL.
struct ParseCase {
    const char* what;
    std::string bytes;
    Entries entries;  // behind the folder "f" and the separator
};

TEST(ParsePlaylist, TakesEveryLineThatIsNeitherCommentNorBlank) {
    // Blank means made of spaces or empty: three spaces are skipped, a lone tab is an entry. CR,
    // LF and CR LF each end a line, so "b\ra\rb" gives three entries. One invalid byte decides for
    // the whole input: after \xE9 on the first line, \xC3\xA9 on the second is read as two
    // Windows-1252 characters, though alone it would be valid UTF-8.
    const std::vector<ParseCase> cases = {
        {"extended header, information lines, two files",
         "#EXTM3U\r\n#EXTINF:123,Artist - One\r\none.mp3\r\n#EXTINF:99,Two\r\nsub\\two.mp3\r\n",
         {"one.mp3", "sub\\two.mp3"}},
        {"only the very first character makes a comment", " #not a comment\r\n#\r\n", {" #not a comment"}},
        {"blank lines are skipped, a tab line is an entry", "   \r\n\r\n\t\r\n", {"\t"}},
        {"an empty line between two", "a\r\n\r\nb", {"a", "b"}},
        {"an empty first line", "\nx", {"x"}},
        {"blanks around a line are kept", "  song.mp3 \r\n", {"  song.mp3 "}},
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
        EXPECT_EQ(Paths(parsed.entries), expected) << c.what;
        EXPECT_FALSE(parsed.tooMany) << c.what;
    }
}

TEST(ParsePlaylist, AbsolutePathsAndAddressesAreUsedAsTheyStand) {
    struct Case {
        std::string line;
        std::string path;  // "f/..." where the line is joined to the folder
    };
    // Escapes are decoded in file addresses only: in "a%2Fb%zz%4.ogg" %2F becomes a slash, while
    // %zz and "%4." lack two hex digits and stay, which gives "a/b%zz%4.ogg". The scheme may be in
    // either case, and localhost stands for this machine, but another host name makes the line
    // relative. Web addresses keep their %20. On Windows a path that depends on the current drive
    // or its current folder is not taken as absolute.
    const std::vector<Case> cases = {
#ifdef _WIN32
        {"C:\\Music\\a.mp3", "C:\\Music\\a.mp3"},
        {"d:/Music/a.mp3", "d:/Music/a.mp3"},
        {"\\\\server\\share\\a.mp3", "\\\\server\\share\\a.mp3"},
        {"\\Music\\a.mp3", "f\\\\Music\\a.mp3"},  // on the current drive: joined
        {"C:a.mp3", "f\\C:a.mp3"},
        {"/home/me/a.ogg", "f\\/home/me/a.ogg"},
        {"file:///C:/My%20Music/a.mp3", "C:/My Music/a.mp3"},
#else
        {"/home/me/Music/a.ogg", "/home/me/Music/a.ogg"},
        {"C:\\Music\\a.mp3", "f/C:\\Music\\a.mp3"},  // no Linux path: joined
        {"file:///home/me/My%20Music/caf%C3%A9.ogg", "/home/me/My Music/caf\xC3\xA9.ogg"},
        {"FILE://localhost/a%2Fb%zz%4.ogg", "/a/b%zz%4.ogg"},  // a % without two hex digits stays
        {"file:///caf%E9.ogg", "/caf\xC3\xA9.ogg"},            // escapes that are no UTF-8: Windows-1252
        {"file://server/a.ogg", "f/file://server/a.ogg"},     // no local file: joined
#endif
        {"http://radio.example/stream.mp3", "http://radio.example/stream.mp3"},
        {"HTTPS://radio.example/a%20b", "HTTPS://radio.example/a%20b"},
        {" /a.ogg", "f" + kSep + " /a.ogg"},  // a line with a blank before it is relative
        {"ftp://host/a.mp3", "f" + kSep + "ftp://host/a.mp3"},
        {"sub/a.ogg", "f" + kSep + "sub/a.ogg"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParsePlaylist(c.line + "\r\n", "f");
        // Stops here without an entry, as the next checks index the first one.
        ASSERT_EQ(parsed.entries.size(), 1u) << c.line;
        EXPECT_EQ(parsed.entries[0].path, c.path) << c.line;
        // The raw line survives decoding and joining: for a file address, path holds the decoded
        // name and line still the address with its escapes.
        EXPECT_EQ(parsed.entries[0].line, c.line);  // as the playlist names it
    }
}

// Both byte orders must give the same entries. The last input is nine bytes: the mark, a, the lone
// surrogate D800, b, and a single byte c with no second half. The surrogate and the odd byte each
// become U+FFFD, so the entry reads a, U+FFFD, b, U+FFFD.
TEST(ParsePlaylist, UTF16WithItsMarkIsReadAsText) {
    // "#EXTM3U", "Café.mp3", "𝄞.ogg" (a surrogate pair), CR LF between.
    const std::u16string text = u"#EXTM3U\r\nCaf\u00e9.mp3\r\n\U0001D11E.ogg";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (const char16_t c : text) {
        // The halves are split by shifts, so the result does not depend on the byte order of the
        // machine: é, 00E9, goes out as E9 00 in one string and 00 E9 in the other. The note
        // outside the basic plane is two units, which have to be joined into one four-byte UTF-8
        // character.
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
        be += static_cast<char>(c >> 8);
        be += static_cast<char>(c & 0xFF);
    }
    const Entries expected = {"f" + kSep + "Caf\xC3\xA9.mp3", "f" + kSep + "\xF0\x9D\x84\x9E.ogg"};
    EXPECT_EQ(Paths(ParsePlaylist(le, "f").entries), expected);
    EXPECT_EQ(Paths(ParsePlaylist(be, "f").entries), expected);
    // A lone surrogate and an odd last byte stand as U+FFFD.
    EXPECT_EQ(Paths(ParsePlaylist(std::string("\xFF\xFE" "a\0\x00\xD8" "b\0c", 9), "f").entries),
              Entries{"f" + kSep + "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"});
}

// The rows are the same on each platform, so slashes have to count as separators on Windows too.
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
    EXPECT_EQ(Paths(ParsePlaylist("x.mp3", GetParentFolderName("list.m3u")).entries), Entries{kSep + "x.mp3"});
    EXPECT_EQ(Paths(ParsePlaylist("x.mp3", GetParentFolderName("/list.m3u")).entries), Entries{"/" + kSep + "x.mp3"});
}

// The extension starts at the last dot, unless that dot begins the name: b.c.ogg gives b.c,
// .hidden stays whole. A separator at the end is ignored, so /m/dir/ gives dir.
TEST(ParsePlaylist, BaseNameIsTheLastComponentWithoutExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/m/Song One.mp3", "Song One"}, {"a/b.c.ogg", "b.c"}, {"/m/noext", "noext"},
        {"/m/.hidden", ".hidden"},       {"/m/dir/", "dir"},    {"plain.flac", "plain"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(GetBaseName(path), name) << path;
}

TEST(ParsePlaylist, MoreEntriesThanARunCountsAreFlagged) {
    std::string bytes;
    // A comment goes with each entry to show that only entries count: 65534 lines stay within the
    // limit of 32767. One more entry, the y on a line of its own after the last LF, sets the flag.
    for (int i = 0; i < 32767; ++i) bytes += "#c\nx\n";
    auto parsed = ParsePlaylist(bytes, "f");
    EXPECT_EQ(parsed.entries.size(), 32767u);
    EXPECT_FALSE(parsed.tooMany);
    parsed = ParsePlaylist(bytes + "y", "f");
    EXPECT_TRUE(parsed.tooMany);
}

// GoogleTest builds the fixture anew for each test, so files and messages do not carry over from
// one to the next.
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
    EXPECT_EQ(Paths(*entries), (Entries{dir / "one.ogg", dir / "two.ogg"}));
    EXPECT_TRUE(messages.texts.empty());
    // No entries is a list, not a failure.
    ASSERT_TRUE(ReadPlaylist(Write("empty.m3u", ""), messages));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ReadPlaylistTest, APathBeyondTheAnsiCodePageIsReadByItsUnicodeName) {
    // Köln ♫: the note is in no ANSI code page of Windows.
    const std::u8string name = u8"K\u00f6ln \u266b";
    // A path built from char8_t is taken as UTF-8 on each platform; from a plain char string
    // Windows would use the ANSI code page, which has no such character.
    const std::filesystem::path folder = dir.path() / name;
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // playlist is read.
    std::ofstream(folder / "list.m3u", std::ios::binary) << "one.ogg\n";
    const std::u8string utf8 = folder.u8string();
    // ReadPlaylist takes its path as UTF-8 in a std::string, and char8_t does not convert to it
    // implicitly, so the bytes are copied over.
    const std::string folderText(utf8.begin(), utf8.end());
    const auto entries = ReadPlaylist(folderText + corvina::recorder::kPathSeparator + "list.m3u", messages);
    ASSERT_TRUE(entries) << (messages.texts.empty() ? "" : messages.texts.back());
    EXPECT_EQ(Paths(*entries), (Entries{folderText + corvina::recorder::kPathSeparator + "one.ogg"}));
}

TEST_F(ReadPlaylistTest, AFileThatCannotBeReadIsReportedByName) {
    const auto missing = dir / "missing.m3u";
    const auto folder = dir.path().string();
    const auto unreadable = Write("locked.m3u", "a\n");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    // Permission bits do not stop root, and on Windows clearing them does not forbid reading
    // either. The file is tried first, and the locked case is left out where it opens.
    const bool rootReadsAnyway = static_cast<bool>(std::ifstream(unreadable));

    // A blank and an empty path are the hard ones to report: the message has to show them between
    // its quotation marks, so that the reader sees what was given.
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

#ifdef _WIN32
// The reason is Windows' own (its words for the error that it gives for the
// path), never the C library's "No such file or directory".
TEST_F(ReadPlaylistTest, WindowsSaysWhyInItsOwnWords) {
    const std::vector<std::pair<std::string, DWORD>> cases = {
        {dir / "missing.m3u", ERROR_FILE_NOT_FOUND},
        {dir / "no such folder\\list.m3u", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& [path, error] : cases) {
        messages.texts.clear();
        EXPECT_FALSE(ReadPlaylist(path, messages)) << path;
        // The words are asked of the system instead of written here, so the test holds in any
        // language of Windows. They have to come without a full stop, as the message adds its own.
        const std::string words = corvina::text::SystemErrorText(error);
        ASSERT_FALSE(words.empty()) << error;
        EXPECT_EQ(messages.texts, Entries{"Cannot open the playlist \"" + path + "\": " + words + "."});
    }
    messages.texts.clear();
    EXPECT_FALSE(ReadPlaylist(dir.path().string(), messages));
    EXPECT_EQ(messages.texts, Entries{"Cannot open the playlist \"" + dir.path().string() + "\": it is a folder."});
}
#endif

TEST_F(ReadPlaylistTest, OnlyARegularFileOfAtMost64MiBIsRead) {
    std::vector<std::pair<std::string, std::string>> refused;  // path, why
    const auto big = Write("big.m3u", "a.ogg\n");
    // One byte over the limit; the file grows by zero bytes behind its single line.
    std::filesystem::resize_file(big, corvina::recorder::kMaxPlaylistBytes + 1);  // sparse: takes no room
    refused.emplace_back(big, "larger than 64 MiB");
#ifndef _WIN32
    // Reading this device never comes to an end and its size says nothing about that, so the kind
    // of file has to be checked as well as the size.
    refused.emplace_back("/dev/zero", "not a regular file");
    const std::string fifo = dir / "fifo.m3u";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    refused.emplace_back(fifo, "not a regular file");
    // Were the FIFO opened, it would block until a writer comes; this one
    // comes as soon as a reader waits and writes an entry, so that the test
    // ends.
    std::atomic<bool> done{false};
    std::thread writer([fifo, &done] {
        while (!done) {
            // Opening a FIFO for writing with O_NONBLOCK fails while nobody has it open for
            // reading, so the loop tries again every 20 ms until a reader comes or done is set.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                [[maybe_unused]] const auto written = write(fd, "a.ogg\n", 6);
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
#endif
    for (const auto& [path, why] : refused) {
        messages.texts.clear();
        // EXPECT, not ASSERT, while the writer runs: an early return would destroy a std::thread
        // that has not been joined, which ends the whole program.
        EXPECT_FALSE(ReadPlaylist(path, messages)) << path;
        EXPECT_EQ(messages.texts, Entries{"Cannot open the playlist \"" + path + "\": " + why + "."});
    }
#ifndef _WIN32
    // Set before the join: if the FIFO was rightly never opened, the writer is still looping and
    // the join would wait for ever.
    done = true;
    writer.join();
#endif
    // Exactly 64 MiB is still read.
    std::filesystem::resize_file(big, corvina::recorder::kMaxPlaylistBytes);
    messages.texts.clear();
    const auto entries = ReadPlaylist(big, messages);
    ASSERT_TRUE(entries);
    // NUL is content, so behind the six bytes of "a.ogg\n" the remaining 67108858 bytes form one
    // long second entry.
    EXPECT_EQ(entries->size(), 2u);  // the line, and one of NUL bytes to the end
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(ReadPlaylistTest, AnOversizedPlaylistIsRefusedByName) {
    std::string bytes;
    // 32768 entries take only 196608 bytes, far below the limit on size, so it is the count that
    // refuses this file.
    for (int i = 0; i < 32768; ++i) bytes += "t.ogg\n";
    const auto path = Write("huge.m3u", bytes);
    EXPECT_FALSE(ReadPlaylist(path, messages));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("\"" + path + "\""), std::string::npos);
    EXPECT_NE(messages.texts[0].find("32767"), std::string::npos);
}

}  // namespace
