// The choice of the serial device: the order of its sources, the settings
// file as read from good and bad files, and the file as written.

#include "serial/CommLayer.h"
#include "serial/PortChoice.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace serial = corvina::serial;
using corvina::testing::TempDir;
using serial::PortSource;

TEST(PortChoice, TheStrongestSourceGivenWins) {
    TempDir dir{"order"};
    const std::string file = dir.Write("corvina.conf", "port = /dev/ttyFILE\n");
    const std::string missing = dir / "none.conf";
    // Asked of the code, since the default device depends on the build.
    const std::string fallback = serial::BuildDefaultDevice();
    struct Case {
        const char* name;
        std::optional<std::string> option, environment;
        std::string settings;
        std::string device;
        PortSource source;
    };
    // Each source names a device of its own, so a wrong winner shows in the device as well as in
    // the source. An empty or blank variable falls through to the file, and a missing file falls
    // through to the default without a problem.
    const Case cases[] = {
        {"nothing", {}, {}, missing, fallback, PortSource::BuildDefault},
        {"no settings folder", {}, {}, "", fallback, PortSource::BuildDefault},
        {"option alone", "/dev/ttyOPT", {}, missing, "/dev/ttyOPT", PortSource::Option},
        {"variable alone", {}, "/dev/ttyENV", missing, "/dev/ttyENV", PortSource::Environment},
        {"file alone", {}, {}, file, "/dev/ttyFILE", PortSource::SettingsFile},
        {"all", "/dev/ttyOPT", "/dev/ttyENV", file, "/dev/ttyOPT", PortSource::Option},
        {"variable over file", {}, "/dev/ttyENV", file, "/dev/ttyENV", PortSource::Environment},
        {"option over file", "/dev/ttyOPT", {}, file, "/dev/ttyOPT", PortSource::Option},
        {"empty variable is unset", {}, "", file, "/dev/ttyFILE", PortSource::SettingsFile},
        {"blank variable is unset", {}, "  ", file, "/dev/ttyFILE", PortSource::SettingsFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const serial::PortChoice choice = serial::ChoosePort(serial::PortSources{c.option, c.environment, c.settings});
        EXPECT_EQ(choice.device, c.device);
        EXPECT_EQ(choice.source, c.source);
        EXPECT_TRUE(choice.problems.empty());
    }
    // The origin is text for the user: the path for a file, the name of the variable or option
    // otherwise. Each call adds one stronger source to the same file, and the last has no source
    // at all.
    EXPECT_EQ(serial::ChoosePort(serial::PortSources{{}, {}, file}).Origin(), "from " + file);
    EXPECT_EQ(serial::ChoosePort(serial::PortSources{{}, "/dev/x", file}).Origin(), "from CORVINA_PORT");
    EXPECT_EQ(serial::ChoosePort(serial::PortSources{"/dev/x", {}, file}).Origin(), "from --port");
    EXPECT_EQ(serial::ChoosePort(serial::PortSources{{}, {}, missing}).Origin(), "the build's default");
}

#ifndef _WIN32
TEST(PortChoice, CorvinaConfigNamesTheFileInPlaceOfTheUsers) {
    TempDir dir{"config-variable"};
    std::filesystem::create_directories(dir / "home/corvina");
    std::filesystem::create_directories(dir / "etc");
    const std::string users = dir.Write("home/corvina/corvina.conf", "port = /dev/ttyUSER\n");
    const std::string system = dir.Write("etc/corvina.conf", "port = /dev/ttySYSTEM\n");
    // A null old value means that the variable was not set, and it is then removed again rather
    // than set to an empty string.
    const auto restore = [](const char* name, const char* old) {
        if (old) ::setenv(name, old, 1);
        else ::unsetenv(name);
    };
    // The environment belongs to the whole process, so later tests would see these changes. The
    // text is copied at once, because the pointer from getenv may not outlast the next setenv; the
    // pointer itself serves later only to tell unset from empty.
    const char* oldHome = std::getenv("XDG_CONFIG_HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("CORVINA_CONFIG");
    const std::string keptConfig = oldConfig ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "home").c_str(), 1);
    ::unsetenv("CORVINA_PORT");
    ::unsetenv("CORVINA_CONFIG");
    EXPECT_EQ(serial::SettingsFilePath(), users);
    // This overload takes only the option and finds the variable and the file by itself.
    // CORVINA_PORT had to be removed above, as it would win over either file.
    EXPECT_EQ(serial::ChoosePort(std::nullopt).device, "/dev/ttyUSER");
    ::setenv("CORVINA_CONFIG", system.c_str(), 1);
    EXPECT_EQ(serial::SettingsFilePath(), system);
    // The user's file still exists and is sound, yet it is not consulted: CORVINA_CONFIG replaces
    // the path and does not add a second file.
    const serial::PortChoice choice = serial::ChoosePort(std::nullopt);
    EXPECT_EQ(choice.device, "/dev/ttySYSTEM");
    EXPECT_EQ(choice.Origin(), "from " + system);
    // Empty, it names nothing: the user's file again.
    ::setenv("CORVINA_CONFIG", "", 1);
    EXPECT_EQ(serial::SettingsFilePath(), users);
    // Reached even when a check above fails, because those are EXPECTs and do not leave the test
    // early.
    restore("XDG_CONFIG_HOME", oldHome ? keptHome.c_str() : nullptr);
    restore("CORVINA_CONFIG", oldConfig ? keptConfig.c_str() : nullptr);
}
#endif

TEST(PortChoice, ABadFileGivesTheDefaultAndSaysWhy) {
    TempDir dir{"bad-order"};
    const std::string file = dir.Write("corvina.conf", "port = /dev/ttyFILE\nspeed = 9600\n");
    const serial::PortChoice choice = serial::ChoosePort(serial::PortSources{{}, {}, file});
    EXPECT_EQ(choice.device, serial::BuildDefaultDevice());
    EXPECT_EQ(choice.source, PortSource::BuildDefault);
    ASSERT_EQ(choice.problems.size(), 1u);
    EXPECT_NE(choice.problems[0].find(file + ", line 2"), std::string::npos) << choice.problems[0];
}

TEST(PortChoice, TheChosenDeviceIsWhatPort2Opens) {
    // The chosen device is kept for the whole process and applies to port 2 alone; port 1 keeps
    // its fixed name.
    serial::UsePortDevice("/dev/ttyUSB7");
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), "/dev/ttyUSB7");
#ifdef _WIN32
    EXPECT_EQ(serial::PlatformDeviceOfPort(1), "COM1");
#else
    EXPECT_EQ(serial::PlatformDeviceOfPort(1), "/dev/ttyS0");
#endif
    // An empty name takes the choice back, so port 2 is the build's device again for whatever runs
    // next in this process.
    serial::UsePortDevice("");
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), CORVINA_COM2_DEVICE);
}

TEST(SettingsFile, GoodAndBadContents) {
    // A fixed seed gives the same junk on every run, so a failure can be repeated.
    std::mt19937 random(17);
    // 60 KiB stays under the 64 KiB limit on a file, so the junk is refused for its contents and
    // not for its size.
    std::string junk(60 * 1024, '\0');
    for (char& c : junk) c = static_cast<char>(random() & 0xFF);
    struct Case {
        const char* name;
        std::string contents;
        std::optional<std::string> port;
        std::string problem;  // a part of the one message; empty: none
    };
    // A '#' starts a comment at the start of a line or after a space or tab, and nowhere else:
    // "/dev/ttyUSB7 # FTDI" gives /dev/ttyUSB7, while "a#1" keeps its '#'. The comment is cut
    // before the line is checked, which is why "port = # FTDI" counts as no value. In a quote a
    // backslash too is written as an escape, \x5c, so that it cannot be taken for the start of
    // another one.
    const Case cases[] = {
        {"plain", "port = /dev/ttyUSB0\n", "/dev/ttyUSB0", ""},
        {"spaces around the value", "  port \t=   /dev/ttyUSB0  \t\n", "/dev/ttyUSB0", ""},
        {"no spaces, no last line end", "# mine\n\nport=COM5", "COM5", ""},
        {"Windows line ends", "# mine\r\nport = COM5\r\n", "COM5", ""},
        {"byte-order mark", "\xEF\xBB\xBFport = COM5\r\n", "COM5", ""},
        {"comments only", "# port = /dev/ttyUSB0\n", std::nullopt, ""},
        {"a comment after the value", "port = /dev/ttyUSB7 # FTDI\n", "/dev/ttyUSB7", ""},
        {"a comment after a tab", "port = COM5\t#  usb", "COM5", ""},
        {"a '#' inside a name", "port = /dev/serial/by-id/a#1\n", "/dev/serial/by-id/a#1", ""},
        {"a comment after a blank line", "  # port\nport = /dev/a ## b # c\n", "/dev/a", ""},
        {"a comment for a value", "port = # FTDI\n", std::nullopt, "line 1: \"port =\" gives the port no value"},
        {"a comment inside the key", "port # = /dev/a\n", std::nullopt, "line 1: \"port\" is not of the form key = value"},
        {"empty", "", std::nullopt, ""},
        {"no '='", "port /dev/ttyUSB0\n", std::nullopt, "line 1: \"port /dev/ttyUSB0\" is not of the form key = value"},
        {"unknown key", "# c\ncolour = red\nport = /dev/ttyUSB0\n", std::nullopt,
         "line 2: \"colour = red\" has the unknown key \"colour\""},
        {"no key", "= /dev/ttyUSB0\n", std::nullopt, "line 1: \"= /dev/ttyUSB0\" has no key"},
        {"no value", "port =  \r\n", std::nullopt, "line 1: \"port =\" gives the port no value"},
        {"twice", "port = /dev/a\nport = /dev/b\n", std::nullopt, "line 2: the port is set a second time (first on line 1)"},
        {"control characters", "port = /dev/a\x01\n", std::nullopt, "line 1: \"port = /dev/a\\x01\" holds characters"},
        {"every byte of no text quoted as such", "port = C:\\dev\x1b[2J\xc3\xa9\n", std::nullopt,
         "line 1: \"port = C:\\x5cdev\\x1b[2J\\xc3\\xa9\" holds characters"},
        {"a key of no text", "p\xf6rt\\ = COM5\n", std::nullopt,
         "line 1: \"p\\xf6rt\\x5c = COM5\" has the unknown key \"p\\xf6rt\\x5c\""},
        {"a long line", "port = /dev/" + std::string(5000, 'a') + "\n", std::nullopt, "line 1: the line is longer than 4096 bytes"},
        {"60 KiB of junk", junk, std::nullopt, "line 1: "},
        {"a quote of escapes is as short", "port = " + std::string(200, '\x01') + "\n", std::nullopt,
         "line 1: \"port = " + [] {
             // The quote is shortened by its length after escaping. "port = " has 7 characters and
             // 14 escapes of 4 make 56, together 63; the cut falls between two escapes, not inside
             // one, and "..." follows.
             std::string escaped;
             for (int i = 0; i < 14; ++i) escaped += "\\x01";
             return escaped;
         }() + "...\" holds characters that are no text"},
    };
    TempDir dir{"contents"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("corvina.conf", c.contents);
        const serial::Settings settings = serial::ReadSettings(file);
        // Checked for the bad files as well: with any fault the port has no value, even where a
        // sound port line stands beside it, as under "unknown key".
        EXPECT_EQ(settings.Value(serial::kPortKey), c.port);
        if (c.problem.empty()) {
            // The text after << is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(settings.problems.empty()) << settings.problems.front();
            continue;
        }
        ASSERT_EQ(settings.problems.size(), 1u);
        const std::string& message = settings.problems[0];
        // Searching backwards from position 0 can match only there, so this asks whether the
        // message starts with the text.
        EXPECT_EQ(message.rfind("The settings file " + file + ", " + c.problem, 0), 0u) << message;
        EXPECT_NE(message.find("Corvina does not use the file until this is mended."), std::string::npos);
        // A message quotes a line, never a screenful of it; an unknown
        // key's message lists the keys besides. The file's path is the
        // system's (a long one under Windows' temporary folder).
        EXPECT_LT(message.size() - file.size(), 400u) << message;
    }
}

// The tray program and corvina-send leave a faulty line out, say which,
// and take every sound line; the services' reading of the same file takes
// nothing. A file that cannot be read counts for nothing either way.
TEST(SettingsFile, WithFaultyLinesLeftOutEverySoundLineCounts) {
    struct Case {
        const char* name;
        std::string contents;
        std::optional<std::string> port;
        std::vector<std::string> problems;  // the start of each message, after the file's name
    };
    // One byte over the 64 KiB limit already, before the port line is put in front of it below.
    const std::string tooMany = std::string(64 * 1024 + 1, '\n');
    const Case cases[] = {
        {"a bad line beside the port", "line = 40k\nport = /dev/ttyUSB0\n", "/dev/ttyUSB0",
         {", line 1: \"line = 40k\" is refused"}},
        {"the port set twice: the first counts", "port = /dev/a\nport = /dev/b\n", "/dev/a",
         {", line 2: the port is set a second time (first on line 1)"}},
        {"a long line, then the port", std::string(5000, 'a') + "\nport = COM5\n", "COM5",
         {", line 1: the line is longer than 4096 bytes"}},
        {"three bad lines", "colour = red\nport = COM5\nspeed = 1\n\x01\n", "COM5",
         {", line 1: \"colour = red\" has the unknown key", " has 2 more lines with a fault, left out as well."}},
    };
    TempDir dir{"left-out"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("corvina.conf", c.contents);
        // With this mode a fault costs its own line only. Without the argument, as in the second
        // reading below, the same contents give no port at all.
        const serial::Settings settings = serial::ReadSettings(file, serial::Faults::LeaveOutTheLine);
        EXPECT_EQ(settings.Value(serial::kPortKey), c.port);
        ASSERT_EQ(settings.problems.size(), c.problems.size());
        for (std::size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_EQ(settings.problems[i].rfind("The settings file " + file + c.problems[i], 0), 0u)
                << settings.problems[i];
        EXPECT_NE(settings.problems[0].find("Corvina leaves the line out until it is mended."), std::string::npos);
        EXPECT_EQ(serial::ReadSettings(file).Value(serial::kPortKey), std::nullopt);
        // The strict reading also tells one fault however many lines are bad, as "three bad lines"
        // shows.
        EXPECT_EQ(serial::ReadSettings(file).problems.size(), 1u);
    }
    const std::string file = dir.Write("corvina.conf", "port = COM5\n" + tooMany);
    const serial::Settings large = serial::ReadSettings(file, serial::Faults::LeaveOutTheLine);
    EXPECT_EQ(large.Value(serial::kPortKey), std::nullopt);
    ASSERT_EQ(large.problems.size(), 1u);
    EXPECT_NE(large.problems[0].find("Corvina does not use the file until this is mended."), std::string::npos);

    // As the programs choose: the port of the file, the line's default.
    dir.Write("corvina.conf", "line = 40k\nport = /dev/ttyUSB0\n");
    // The mode travels with the sources. The port is taken from the file, and the fault on the
    // line key is still reported with it, so a problem in a choice does not mean that its value is
    // a fallback.
    const serial::PortChoice port = serial::ChoosePort(
        serial::PortSources{{}, {}, file, serial::Faults::LeaveOutTheLine});
    EXPECT_EQ(port.device, "/dev/ttyUSB0");
    EXPECT_EQ(port.source, PortSource::SettingsFile);
    EXPECT_EQ(port.problems.size(), 1u);
    // The same file without the mode: the bad line key costs the port as well.
    EXPECT_EQ(serial::ChoosePort(serial::PortSources{{}, {}, file}).source, PortSource::BuildDefault);
}

TEST(SettingsFile, ALargeFileIsRefusedBeforeItIsRead) {
    TempDir dir{"large"};
    // 64 KiB of comments is the most a file may hold; one byte more is refused.
    std::string most = "port = /dev/ttyS1\n";
    while (most.size() + 64 <= 64 * 1024) most += "# " + std::string(61, 'x') + "\n";
    // The port line has 18 bytes and each comment row 64, so the loop stops after 1023 rows at
    // 65490 bytes. These 46 line ends fill the rest, and the file is exactly 65536 bytes long.
    most += std::string(64 * 1024 - most.size(), '\n');
    ASSERT_EQ(most.size(), 64u * 1024);
    const std::string file = dir.Write("corvina.conf", most);
    EXPECT_EQ(serial::ReadSettings(file).Value("port"), "/dev/ttyS1");
    // 65537 bytes: the limit itself is allowed, the next byte is not.
    dir.Write("corvina.conf", most + "\n");
    const std::string refused = "Cannot read the settings file " + file +
                                ": it is 65537 bytes long, more than the 65536 a settings file may hold. "
                                "Corvina does not use the file until this is mended.";
    EXPECT_EQ(serial::ReadSettings(file).problems, std::vector<std::string>{refused});
    // Saving reads the file first and gives up on any fault, since a rewrite could drop what it
    // did not understand. The answer is the reader's own message with one sentence added.
    EXPECT_EQ(serial::WritePortSetting(file, "/dev/ttyUSB0"),
              refused + " The port is not saved, so that nothing in the file is lost.");
#ifndef _WIN32
    // 16 GiB of line ends (a sparse file): reading it whole could not end
    // well, so only a refusal from its size gets through this.
    std::filesystem::resize_file(file, std::uintmax_t{16} << 30);
    // 16 times 2^30 is 17179869184, the length the message must show. It does not fit in 32 bits,
    // so the size has to be kept in a wider type.
    const serial::Settings huge = serial::ReadSettings(file);
    ASSERT_EQ(huge.problems.size(), 1u);
    EXPECT_NE(huge.problems[0].find(": it is 17179869184 bytes long, more than the 65536"), std::string::npos)
        << huge.problems[0];
#endif
}

TEST(SettingsFile, MissingFileFolderAndUnreadableFile) {
    TempDir dir{"unreadable"};
    // A file that does not exist is the normal state before the first save: no value, and no
    // problem either.
    EXPECT_EQ(serial::ReadSettings(dir / "none.conf").Value("port"), std::nullopt);
    EXPECT_TRUE(serial::ReadSettings(dir / "none.conf").problems.empty());

    // A folder does exist, so it is a fault and not the same as a missing file.
    const serial::Settings folder = serial::ReadSettings(dir.path().string());
    ASSERT_EQ(folder.problems.size(), 1u);
    EXPECT_EQ(folder.problems[0], "Cannot read the settings file " + dir.path().string() +
                                      ": it is a folder. Corvina does not use the file until this is mended.");
#ifndef _WIN32
    // The file loses all its permissions, but the folder must stay open to others; otherwise the
    // child, as another user, could not reach the file and the test would not be about the file's
    // own mode.
    const std::string file = dir.Write("corvina.conf", "port = /dev/ttyUSB0\n");
    ::chmod(file.c_str(), 0);
    ::chmod(dir.path().c_str(), 0755);
    // Root reads any file: read it as nobody instead, in a child.
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    // Giving up root cannot be undone, so it is done in a child, and the test process keeps its
    // rights. The child leaves by _exit, which skips the exit handlers and buffered output it
    // inherited from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipes[0]);
        // The group goes first: after setuid the process has no right to change its group any
        // more. Exit code 3 tells the parent that the switch failed, which its check of the status
        // then reports.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const serial::Settings settings = serial::ReadSettings(file);
        // If the file could be read after all, the child sends the port instead, and the
        // comparison in the parent shows it.
        const std::string said = settings.Value("port") ? "port " + *settings.Value("port") : settings.problems.at(0);
        (void)!::write(pipes[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipes[1]);
    std::string said;
    char buffer[512];
    // read returns 0 only when every write end is closed. That is why the parent closes its own
    // copy first; with it open this loop would wait forever.
    for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipes[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked before the text, so that a child which failed to change its user or crashed is not
    // mistaken for a wrong message.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(said, "Cannot read the settings file " + file +
                        ": Permission denied. Corvina does not use the file until this is mended.");
#endif
}

TEST(SettingsFile, WritingMakesTheFileAndKeepsTheUsersLines) {
    TempDir dir{"write"};
    // Neither "new" nor "corvina" exists yet, so saving must make both folders as well as the
    // file.
    const std::string fresh = (dir.path() / "new" / "corvina" / "corvina.conf").string();
    // Blanks around the name are dropped before it is written; the file reads back without them.
    EXPECT_EQ(serial::WritePortSetting(fresh, " /dev/ttyUSB0 "), "");
    EXPECT_EQ(serial::ReadSettings(fresh).Value("port"), "/dev/ttyUSB0");

    const std::string kept = dir.Write("kept.conf", "# my adapter\r\n port = /dev/ttyS1\r\n\r\n# end");
    EXPECT_EQ(serial::WritePortSetting(kept, "/dev/ttyACM0"), "");
    // The setting's line is written anew, which drops its leading blank, but it keeps its own
    // "\r\n". The other lines stay byte for byte, including the last one without a line end.
    EXPECT_EQ(TempDir::ReadFile(kept), "# my adapter\r\nport = /dev/ttyACM0\r\n\r\n# end");

    // A setting's own comment stays with it.
    const std::string commented = dir.Write("commented.conf", "port = /dev/ttyS1  # the old one\n");
    // The new value may hold a '#' because no blank comes before it. The two blanks and the old
    // comment follow it unchanged, and reading back still separates the two.
    EXPECT_EQ(serial::WritePortSetting(commented, "/dev/a#1"), "");
    EXPECT_EQ(TempDir::ReadFile(commented), "port = /dev/a#1  # the old one\n");
    EXPECT_EQ(serial::ReadSettings(commented).Value("port"), "/dev/a#1");

    const std::string added = dir.Write("added.conf", "# nothing yet");
    // The last line has no end, so one is added first; without it the setting would become part of
    // the comment.
    EXPECT_EQ(serial::WritePortSetting(added, "COM5"), "");
    EXPECT_EQ(TempDir::ReadFile(added), "# nothing yet\nport = COM5\n");

    // Only the files written are left: no temporary file stays behind.
    std::vector<std::string> names;
    // A directory is listed in no fixed order, hence the sort before the comparison. "new" is the
    // folder made by the first save.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"added.conf", "commented.conf", "kept.conf", "new"}));
}

TEST(SettingsFile, ABadFileIsNeverOverwritten) {
    TempDir dir{"keep-bad"};
    // The port line alone could be replaced, but the unknown key makes the file one that cannot be
    // read whole, and saving refuses it.
    const std::string bad = "port = /dev/ttyS1\nbaud = 9600\n";
    const std::string file = dir.Write("corvina.conf", bad);
    const std::string error = serial::WritePortSetting(file, "/dev/ttyUSB0");
    EXPECT_EQ(error.rfind("The settings file " + file + ", line 2: ", 0), 0u) << error;
    EXPECT_NE(error.find("The port is not saved, so that nothing in the file is lost."), std::string::npos) << error;
    EXPECT_EQ(TempDir::ReadFile(file), bad);

    EXPECT_EQ(serial::WritePortSetting(file, "  "), "No port to save: the name is empty.");
    // A line end inside the value would write a second setting, so such a name is refused.
    EXPECT_NE(serial::WritePortSetting(dir / "x.conf", "/dev/a\nport = /dev/b"), "");
    // Read back, the value would end before the '#'.
    for (const char* comment : {"/dev/a #1", "#1", "/dev/a  # 1"}) {
        SCOPED_TRACE(comment);
        // "#1" is refused although nothing precedes it in the value: in the file it would follow
        // the blank after "port =" and so start a comment.
        EXPECT_NE(serial::WritePortSetting(dir / "x.conf", comment).find(": a '#' after a space would start a comment."),
                  std::string::npos);
    }
    // None of the refusals above has left a file behind, not even an empty one: the value is
    // checked before the file is made.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.conf"));
    // A folder where the file should be stays as it was.
    std::filesystem::create_directories(dir / "folder.conf");
    EXPECT_NE(serial::WritePortSetting(dir / "folder.conf", "/dev/ttyUSB0"), "");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.conf"));
}

// A table of more keys than Corvina's own, as further settings add rows.
std::string SpeedCheck(const std::string& value) {
    // A check returns an empty string for a good value and otherwise the reason, which the
    // messages put after "is refused: " or after the quoted value when saving.
    return value == "46k" || value == "38k" ? "" : "the speed is 46k or 38k";
}
// A row holds the key as written in the file, the words for it in messages, an optional check and
// whether it is a secret. What a row leaves out is empty or false, so the port here takes any text
// that the general rules allow.
const serial::SettingKey kMoreKeys[] = {
    {serial::kPortKey, "port"},
    {"speed", "line speed", SpeedCheck},
    {"password", "password", nullptr, true},
};

TEST(SettingsFile, EveryKeyOfTheTableIsReadAndChecked) {
    // Corvina's own table: the port, the line, the autostart choice, then corvina-mqtt's keys; only the
    // password is a secret.
    std::vector<std::string> names, secrets;
    // The order counts as well as the names, because the message about an unknown key lists the
    // keys in the order of the table. A new row has to be added to the list below too.
    for (const serial::SettingKey& key : serial::SettingKeys()) {
        names.push_back(key.name);
        if (key.secret) secrets.push_back(key.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"port", "line", "autostart", "mqtt_host", "mqtt_port", "mqtt_user", "mqtt_password",
                                               "mqtt_tls", "mqtt_ca_file", "mqtt_topic", "mqtt_discovery",
                                               "mqtt_protocol"}));
    EXPECT_EQ(secrets, std::vector<std::string>{"mqtt_password"});

    TempDir dir{"table"};
    const std::string good = dir.Write("good.conf", "port = /dev/ttyS1\n# fast\nspeed=38k\npassword = s3cret \n");
    // The table is an argument; left out, Corvina's own is used. The same file is therefore sound
    // here and faulty in the reading further down.
    const serial::Settings settings = serial::ReadSettings(good, kMoreKeys);
    EXPECT_TRUE(settings.problems.empty()) << settings.problems.front();
    EXPECT_EQ(settings.Value("port"), "/dev/ttyS1");
    EXPECT_EQ(settings.Value("speed"), "38k");
    EXPECT_EQ(settings.Value("password"), "s3cret");
    // Asking for a key that is not in the table is no error and gives no value.
    EXPECT_EQ(settings.Value("colour"), std::nullopt);
    // Corvina's own table knows no speed.
    EXPECT_NE(serial::ReadSettings(good).problems.at(0).find("line 3: \"speed=38k\" has the unknown key \"speed\" "
                                                             "(the keys are 'port', 'line', 'autostart', 'mqtt_host', "),
              std::string::npos);

    struct Case {
        const char* name;
        std::string contents;
        std::string problem;  // a part of the message
    };
    // For a secret the message puts "(not shown)" in place of everything after the key. This holds
    // without an '=' too: "password s3cret" is recognised by its first word and shown as "password
    // = (not shown)".
    const Case cases[] = {
        {"unknown key lists the keys", "colour = red\n",
         "line 1: \"colour = red\" has the unknown key \"colour\" (the keys are 'port', 'speed' and 'password')"},
        {"bad value", "port = a\nspeed = 9600\n", "line 2: \"speed = 9600\" is refused: the speed is 46k or 38k."},
        {"twice", "speed = 46k\nspeed = 38k\n", "line 2: the line speed is set a second time (first on line 1)"},
        {"no value", "speed =\n", "line 1: \"speed =\" gives the line speed no value"},
        {"a secret is never quoted", "password = s3cret\x01\n",
         "line 1: \"password = (not shown)\" holds characters that are no text"},
        {"nor without its '='", "password s3cret\n", "line 1: \"password = (not shown)\" is not of the form key = value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("bad.conf", c.contents);
        const serial::Settings bad = serial::ReadSettings(file, kMoreKeys);
        EXPECT_TRUE(bad.values.empty());
        ASSERT_EQ(bad.problems.size(), 1u);
        EXPECT_NE(bad.problems[0].find(c.problem), std::string::npos) << bad.problems[0];
        // Run for every case, though only two hold the secret. Searching for the bare word finds
        // it wherever in the message it might appear.
        EXPECT_EQ(bad.problems[0].find("s3cret"), std::string::npos) << bad.problems[0];
    }
}

TEST(SettingsFile, AutostartIsYesOrNo) {
    TempDir dir{"autostart"};
    struct Case {
        const char* contents;
        std::optional<std::string> value;
        const char* problem;  // a part of the message; empty: none
    };
    // The value is matched exactly, by case too, so "Yes" and "1" are refused rather than read as
    // yes. A refused value comes back as no value, so a caller can tell it from "no".
    const Case cases[] = {
        {"autostart = yes\n", "yes", ""},
        {"port = COM5\r\nautostart=no\r\n", "no", ""},
        {"autostart = Yes\n", std::nullopt, "line 1: \"autostart = Yes\" is refused: it is yes or no."},
        {"autostart = 1\n", std::nullopt, "is refused: it is yes or no."},
        {"autostart =\n", std::nullopt, "gives the autostart choice no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        const serial::Settings settings = serial::ReadSettings(dir.Write("corvina.conf", c.contents));
        EXPECT_EQ(settings.Value(serial::kAutostartKey), c.value);
        // An empty expected text means that the file is sound; searching for it would match any
        // message, so that case has to be handled apart.
        if (*c.problem == '\0') {
            EXPECT_TRUE(settings.problems.empty()) << settings.problems.front();
        } else {
            ASSERT_EQ(settings.problems.size(), 1u);
            EXPECT_NE(settings.problems[0].find(c.problem), std::string::npos) << settings.problems[0];
        }
    }
    // Written beside the port, which stays; a value other than yes or no is
    // refused and the file is left as it was.
    const std::string file = dir.Write("written.conf", "port = COM5\n");
    EXPECT_EQ(serial::WriteSetting(file, serial::kAutostartKey, "yes"), "");
    EXPECT_EQ(TempDir::ReadFile(file), "port = COM5\nautostart = yes\n");
    // The check of the table guards saving as well as reading. Otherwise a bad value would be
    // written once and then make the whole file refused at the next reading.
    EXPECT_NE(serial::WriteSetting(file, serial::kAutostartKey, "sometimes").find("it is yes or no"), std::string::npos);
    EXPECT_EQ(TempDir::ReadFile(file), "port = COM5\nautostart = yes\n");
}

TEST(SettingsFile, ANewFileSaysWhereToReadAboutItOnThisSystem) {
    TempDir dir{"comment"};
    // The folder exists but the file does not, so this save makes it. Only then is the opening
    // comment written; the files in the tests above that existed before got none.
    const std::string fresh = (dir.path() / "corvina.conf").string();
    ASSERT_EQ(serial::WritePortSetting(fresh, "COM5"), "");
#ifdef _WIN32
    EXPECT_EQ(TempDir::ReadFile(fresh), "# Corvina's settings (see README.txt in Corvina's program folder).\nport = COM5\n");
#else
    EXPECT_EQ(TempDir::ReadFile(fresh), "# Corvina's settings (see corvina(1)).\nport = COM5\n");
#endif
}

TEST(SettingsFile, WritingOneKeyKeepsTheOthers) {
    TempDir dir{"write-key"};
    const std::string file = dir.Write("corvina.conf", "# mine\nspeed = 46k\nport = /dev/ttyS1\n");
    // A key already in the file is replaced on its own line, and one that is missing is appended.
    // That is why speed stays second, with the port after it, and the password comes last.
    EXPECT_EQ(serial::WriteSetting(file, "speed", "38k", kMoreKeys), "");
    EXPECT_EQ(serial::WriteSetting(file, "password", "s3cret", kMoreKeys), "");
    EXPECT_EQ(TempDir::ReadFile(file), "# mine\nspeed = 38k\nport = /dev/ttyS1\npassword = s3cret\n");

    // The message names the setting by its words from the table, "line speed", and quotes the
    // refused value. For the secret below the value is left out, and for an unknown key there are
    // no words, so the key itself is quoted.
    EXPECT_EQ(serial::WriteSetting(file, "speed", "9600", kMoreKeys),
              "Cannot save the line speed \"9600\": the speed is 46k or 38k.");
    EXPECT_EQ(serial::WriteSetting(file, "password", "new\x01", kMoreKeys),
              "Cannot save the password: it holds characters that are no text.");
    EXPECT_EQ(serial::WriteSetting(file, "colour", "red", kMoreKeys),
              "Cannot save the setting \"colour\": Corvina knows no such key.");
    // Corvina's own table refuses the file it does not know whole.
    EXPECT_NE(serial::WritePortSetting(file, "/dev/ttyUSB0").find("The port is not saved"), std::string::npos);
    // After four refusals the file is exactly what the two good saves made of it.
    EXPECT_EQ(TempDir::ReadFile(file), "# mine\nspeed = 38k\nport = /dev/ttyS1\npassword = s3cret\n");
}

TEST(PortOption, TakenOutOfTheArguments) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> port;
        std::vector<std::string> rest;
        std::string problem;
    };
    // A "--" ends the options: whatever follows it is left alone and the "--" itself stays, so
    // "--port=/dev/b" behind it is neither taken nor counted as a second one. "--port --list" has
    // no device, because an argument that starts with dashes is not taken as one.
    const Case cases[] = {
        {{"--port", "/dev/ttyUSB0", "md-play"}, "/dev/ttyUSB0", {"md-play"}, ""},
        {{"md-play", "--port=COM5"}, "COM5", {"md-play"}, ""},
        {{"md-play"}, std::nullopt, {"md-play"}, ""},
        {{"--port"}, std::nullopt, {}, "--port needs a device, such as " + serial::BuildDefaultDevice()},
        {{"--port", "--list"}, std::nullopt, {}, "--port needs a device, such as " + serial::BuildDefaultDevice()},
        {{"--port="}, std::nullopt, {}, "--port needs a device, such as " + serial::BuildDefaultDevice()},
        {{"--port", "/dev/a", "--port=/dev/b"}, "/dev/a", {}, "--port is given twice"},
        {{"--", "--port", "/dev/a"}, std::nullopt, {"--", "--port", "/dev/a"}, ""},
        {{"--port=/dev/a", "--", "--port=/dev/b"}, "/dev/a", {"--", "--port=/dev/b"}, ""},
    };
    for (const Case& c : cases) {
        // Guards against an empty list, where there is no first argument to name.
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        std::vector<std::string> args = c.args;
        std::optional<std::string> port;
        std::string problem;
        EXPECT_EQ(serial::TakePortOption(args, port, problem), c.problem.empty());
        EXPECT_EQ(problem, c.problem);
        // Checked after failures too: with the option given twice, the first device is still set,
        // so a caller must look at the result and not only at the port.
        EXPECT_EQ(port, c.port);
        // On failure the remaining arguments are not compared, so nothing may be built on them.
        if (c.problem.empty()) {
            EXPECT_EQ(args, c.rest);
        }
    }
}

TEST(PortOption, DeviceNamesAsTheSystemOpensThem) {
#ifdef _WIN32
    // The blanks go, and so does the colon at the end of the name. A name in the device form below
    // has nothing to drop and stays as it is.
    EXPECT_EQ(serial::NormalizedDevice(" COM5: "), "COM5");
    EXPECT_EQ(serial::NormalizedDevice("\\\\.\\COM12"), "\\\\.\\COM12");
#else
    // A bare name is put under /dev/, while one that already is a path is left unchanged.
    EXPECT_EQ(serial::NormalizedDevice(" ttyUSB0 "), "/dev/ttyUSB0");
    EXPECT_EQ(serial::NormalizedDevice("/dev/serial/by-id/usb-FTDI-port0"), "/dev/serial/by-id/usb-FTDI-port0");
#endif
    // Nothing but blanks gives an empty name and not "/dev/", so a caller can still see that no
    // device was given.
    EXPECT_EQ(serial::NormalizedDevice(" \t"), "");
}

}  // namespace
