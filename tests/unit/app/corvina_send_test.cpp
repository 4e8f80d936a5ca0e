#include "ir/modSonyIR.h"
#include "runtime/RunRecord.h"
#include "serial/CommLayer.h"
#include "tests/support/DecimalCommaLocale.h"
#include "tests/support/LineDecoder.h"
#include "tests/support/PortTestFixture.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using corvina::testing::SentCodes;
using corvina::testing::RunProgram;

const std::string kSend = CORVINA_SEND_PATH;
const std::string kCom2Device = CORVINA_COM2_DEVICE;
const std::string kCannotOpen =
    "corvina-send: Cannot open port\ncorvina-send: " CORVINA_COM2_DEVICE ": No such file or directory\n";

using corvina::testing::Gaps;

using CorvinaSend = corvina::testing::PortTest;

TEST_F(CorvinaSend, SendsCodesAndTextsThroughCom2) {
    auto r = RunProgram(kSend, {"500015042", "500015040"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(SentCodes(pty->WaitForLines(2, seconds(10))), (std::vector<std::int64_t>{500015042, 500015040}));

    pty->Clear();
    r = RunProgram(kSend, {"--text", "AB"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(SentCodes(pty->WaitForLines(2, seconds(10))), (std::vector<std::int64_t>{1303130065, 1303130066}));
}

TEST_F(CorvinaSend, EncodesWithoutOpeningThePort) {
    const auto r = RunProgram(kSend, {"--encode", "500015040", "1301850040"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    ASSERT_EQ(r.out.size(), 2u * 2212u);
    const auto first = corvina::testing::DecodeLine(r.out.substr(0, 2212));
    EXPECT_EQ(first.codeValue, 500015040);
    EXPECT_EQ(r.out.substr(0, 35), std::string(28, '\x5B') + std::string(7, '\xFF'));
    EXPECT_EQ(corvina::testing::DecodeLine(r.out.substr(2212)).codeValue, 1301850040);
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(pty->bytesReceived(), 0u);

    // An output that takes nothing fails the run, one code or several.
    for (const std::string codes : {"md-play", "md-play md-play"}) {
        SCOPED_TRACE(codes);
        const auto full = RunProgram("/bin/sh", {"-c", "exec \"$0\" --encode " + codes + " > /dev/full", kSend});
        EXPECT_EQ(full.exitStatus, 1);
        EXPECT_EQ(full.err, "corvina-send: cannot write the encoded lines: No space left on device\n");
    }
}

// --encode writes the chosen line, as chosen for a send: option, variable,
// settings file; a bad choice is said, naming where it was made.
TEST_F(CorvinaSend, EncodesOnTheLineChosen) {
    std::filesystem::create_directories(config.path() / "corvina");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> variable;
        std::string file;
        std::size_t bytes;
        std::string err;
    };
    const std::string conf = config / "corvina/corvina.conf";
    const Case cases[] = {
        {"the default", {"--encode", "md-stop"}, {}, "", 2212, ""},
        {"--line", {"--line", "38k", "--encode", "md-stop"}, {}, "", 2528, ""},
        {"--line=", {"--encode", "--line=38k", "md-stop"}, "46k", "", 2528, ""},
        {"the variable", {"--encode", "md-stop"}, "38k", "line = 46k\n", 2528, ""},
        {"the file", {"--encode", "md-stop"}, {}, "line = 38k\n", 2528, ""},
        {"a bad variable", {"--encode", "md-stop"}, "38", "line = 38k\n", 2528,
         "corvina-send: CORVINA_LINE=\"38\" is not used: the line is 46k or 38k.\n"},
        {"a bad line", {"--encode", "md-stop"}, {}, "line = 38\n", 2212,
         "corvina-send: The settings file " + conf +
             ", line 1: \"line = 38\" is refused: the line is 46k or 38k. "
             "Corvina leaves the line out until it is mended.\n"},
        {"a bad line before a good one", {"--encode", "md-stop"}, {}, "colour = red\nline = 38k\n", 2528,
         "corvina-send: The settings file " + conf + ", line 1: \"colour = red\" has the unknown key \"colour\" " +
             "(the keys are 'port', 'line', 'autostart', 'mqtt_host', 'mqtt_port', 'mqtt_user', 'mqtt_password', "
             "'mqtt_tls', 'mqtt_ca_file', 'mqtt_topic', 'mqtt_discovery' and 'mqtt_protocol'). "
             "Corvina leaves the line out until it is mended.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(conf);
        if (!c.file.empty()) config.Write("corvina/corvina.conf", c.file);
        std::optional<corvina::testing::ScopedVariable> variable;
        if (c.variable) variable.emplace("CORVINA_LINE", *c.variable);
        const auto r = RunProgram(kSend, c.args);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        ASSERT_EQ(r.out.size(), c.bytes);
        const auto decoded = corvina::testing::DecodeLine(r.out, c.bytes == 2528 ? 7 : 8);
        EXPECT_EQ(decoded.codeValue, 500015040) << decoded.error;
        if (c.bytes == 2528) {
            EXPECT_EQ(r.out.substr(0, 40), std::string(32, '\x5B') + std::string(8, '\x7C'));
        }
    }
    // A bad --line sends nothing and says so.
    const auto r = RunProgram(kSend, {"--line", "40k", "md-stop"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, "corvina-send: --line needs a line, 46k or 38k, not '40k'. See corvina-send --help.\n");
    EXPECT_EQ(pty->bytesReceived(), 0u);
    // The lircd.conf describes the codes, whatever the line.
    EXPECT_EQ(RunProgram(kSend, {"--line", "38k", "--lircd-conf"}).out, RunProgram(kSend, {"--lircd-conf"}).out);
}

TEST_F(CorvinaSend, BadArgumentsSendNothingAndExitWith2) {
    const std::vector<std::vector<std::string>> bad = {
        {},           {"abc"},        {"-5"},          {"532768000"},     {"99999999999"},
        {"2147483648"}, {""},          {"500015042", "1x"}, {"--bogus"}, {"--text"},
        {"--text", "a", "b"}, {"--encode"}, {"--encode", "-1"}, {"5e8"},
        {"md-play", "md plya"}, {"vol"}, {"--list", "md-play"},
        {"500015128"}, {"500015042", "500032042"}, {"--encode", "800256040"}, {"000001000"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        const auto r = RunProgram(kSend, args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("corvina-send: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(pty->bytesReceived(), 0u);
}

// After "--" every argument is a code, even one that looks like an option.
TEST_F(CorvinaSend, TheDoubleDashEndsTheOptions) {
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        std::string err;
    };
    const Case cases[] = {
        {{"--", "-1"}, 2, "corvina-send: Code value -1 cannot be sent: it is negative. See corvina-send --help.\n"},
        {{"--", "--help"}, 2,
         "corvina-send: '--help' is neither a code value nor a button's name. See corvina-send --list.\n"},
        {{"--", "--port", "/dev/ttyS9", "md-stop"}, 2,
         "corvina-send: '--port' is neither a code value nor a button's name. See corvina-send --list.\n"},
        {{"--text", "--", "-x", "--port=/dev/ttyS9"}, 2, "corvina-send: --text takes exactly one text. See corvina-send --help.\n"},
        {{"--"}, 2, "corvina-send: nothing to send. See corvina-send --help.\n"},
        {{"--", "md-stop", "--"}, 2,
         "corvina-send: '--' is neither a code value nor a button's name; nearest: preset-, vol-, edit-. "
         "See corvina-send --list.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = RunProgram(kSend, c.args);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.err, c.err);
    }
    auto r = RunProgram(kSend, {"--port", kCom2Device, "--", "md-stop"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(SentCodes(pty->WaitForLines(1, seconds(10))), (std::vector<std::int64_t>{500015040}));
    pty->Clear();
    r = RunProgram(kSend, {"--text", "--", "-"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(pty->WaitForLines(1, seconds(10)).size(), 1u);
}

// What the user gave shows on one line, whatever bytes it holds: a line
// break, a terminal's escape sequence, bytes of no text.
TEST_F(CorvinaSend, EveryMessageQuotesWhatItWasGivenOnOneLine) {
    const corvina::testing::TempDir folder("odd-names");
    std::filesystem::create_directory(folder / "a\nb");
    auto r = RunProgram(kSend, {"--port", folder / "a\nb", "md-stop"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "corvina-send: Cannot open port\ncorvina-send: " + (folder / "a\\x0ab") + ": Is a directory\n");
    r = RunProgram(kSend, {"\x1b[31m\xc3\xa9\\"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, "corvina-send: '\\x1b[31m\\xc3\\xa9\\x5c' is neither a code value nor a button's name. "
                     "See corvina-send --list.\n");
    r = RunProgram(kSend, {"--encode", "--\r"});
    EXPECT_EQ(r.err, "corvina-send: unknown option '--\\x0d'. See corvina-send --help.\n");
}

TEST_F(CorvinaSend, ButtonNamesSendTheirCodes) {
    const auto r = RunProgram(kSend, {"MD play", "md-play", "500015042", "VOL -"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(SentCodes(pty->WaitForLines(4, seconds(10))),
              (std::vector<std::int64_t>{500015042, 500015042, 500015042, 500016019}));
}

TEST_F(CorvinaSend, AnUnknownNameSuggestsTheNearest) {
    const auto r = RunProgram(kSend, {"md plya"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find("nearest: md-play"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--list"), std::string::npos) << r.err;
}

TEST_F(CorvinaSend, ListGivesEveryButtonInThePanelsOrder) {
    const auto r = RunProgram(kSend, {"--list"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> codes{"--encode"}, names{"--encode"};
    for (std::string code, name; lines >> code >> name;) {
        codes.push_back(code);
        names.push_back(name);
    }
    ASSERT_EQ(codes.size(), 50u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 49);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "500012105  function");
    EXPECT_EQ(names[9], "md-play");
    EXPECT_EQ(codes[9], "500015042");
    // After the panel's 34, the keys that no button sends.
    EXPECT_EQ(names[35], "md-record");
    EXPECT_EQ(codes[35], "500015045");
    // Every listed name is taken back as its code.
    const auto byCode = RunProgram(kSend, codes), byName = RunProgram(kSend, names);
    EXPECT_EQ(byName.exitStatus, 0) << byName.err;
    EXPECT_EQ(byName.out.size(), 49u * 2212u);
    EXPECT_EQ(byName.out, byCode.out);
}

// A frame keeps only the low bits of each field: such a code would reach the
// deck as another one.
TEST_F(CorvinaSend, ACodeWhoseFieldsDoNotFitIsRefusedNamingTheField) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"500015200", "Code value 500015200 cannot be sent: its command 200 does not fit in 7 command bits "
                      "(the most is 127)."},
        {"500100042", "Code value 500100042 cannot be sent: its address 100 does not fit in 5 address bits "
                      "(the most is 31)."},
    };
    for (const auto& [code, problem] : cases) {
        const auto r = RunProgram(kSend, {code});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, "corvina-send: " + problem + " See corvina-send --help.\n");
    }
    for (const char* fits : {"500015127", "500031042", "1308191127"})
        EXPECT_EQ(RunProgram(kSend, {"--encode", fits}).exitStatus, 0) << fits;
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(pty->bytesReceived(), 0u);
}

// Out of range is one wording whether the value fits in 64 bits or not,
// naming the value as a number (without its leading zeros).
TEST_F(CorvinaSend, AValueOutOfRangeIsWordedTheSameHoweverFarOut) {
    const std::string tooLarge = " cannot be sent: it is larger than 2147483647, the largest code value.";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2147483648", "Code value 2147483648" + tooLarge},
        {"2199999999", "Code value 2199999999" + tooLarge},
        {"99999999999", "Code value 99999999999" + tooLarge},
        {"000099999999999", "Code value 99999999999" + tooLarge},
        {"123456789012345678901234567890", "Code value 123456789012345678901234567890" + tooLarge},
        {"-5", "Code value -5 cannot be sent: it is negative."},
        {"-99999999999999999999", "Code value -99999999999999999999 cannot be sent: it is negative."},
    };
    for (const auto& [code, problem] : cases) {
        SCOPED_TRACE(code);
        const auto r = RunProgram(kSend, {code});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, "corvina-send: " + problem + " See corvina-send --help.\n");
    }
}

TEST_F(CorvinaSend, AFailedSendSaysWhereAndWhyAndExitsWith1) {
    pty->RemoveLink();
    const auto r = RunProgram(kSend, {"500015042"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, kCannotOpen);
}

// A regular file, a directory or /dev/null where the port should be is said
// at once; waiting would not make it a serial port.
TEST_F(CorvinaSend, APortThatIsNoSerialLineIsReportedWithoutTheTenSecondsOfAttempts) {
    const corvina::testing::TempDir folder("not-a-port");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder.Write("file", "text\n"), "not a serial port"},
        {folder.path().string(), "Is a directory"},
        {"/dev/null", "not a serial port"},
    };
    for (const auto& [target, reason] : cases) {
        SCOPED_TRACE(target);
        pty->RemoveLink();
        ASSERT_EQ(::symlink(target.c_str(), CORVINA_COM2_DEVICE), 0);
        const auto start = steady_clock::now();
        const auto r = RunProgram(kSend, {"500015042"});
        EXPECT_LT(duration<double>(steady_clock::now() - start).count(), 5.0);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, "corvina-send: Cannot open port\ncorvina-send: " CORVINA_COM2_DEVICE ": " + reason + "\n");
        ::unlink(CORVINA_COM2_DEVICE);
        pty->RestoreLink();
    }
    std::ifstream file(folder / "file");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "text\n");
}

// The first failure ends the run: one message after 10 s of attempts, not
// one for every code.
TEST_F(CorvinaSend, TheFirstFailedSendEndsTheRun) {
    pty->RemoveLink();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--text", "abcdefghij"}, std::vector<std::string>{"500015042", "500015040", "500015041"}}) {
        SCOPED_TRACE(args[0]);
        const auto start = steady_clock::now();
        const auto r = RunProgram(kSend, args);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, kCannotOpen);
        EXPECT_LT(duration<double>(steady_clock::now() - start).count(), 15.0);
    }
}

// Lines of different programs keep their half second too: the programs
// share the time of the last line through the runtime folder.
TEST_F(CorvinaSend, TwoRunsInARowKeepTheirLinesHalfASecondApart) {
    for (const char* code : {"500015042", "500015040", "500015041"}) {
        const auto r = RunProgram(kSend, {code});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
    }
    const auto lines = pty->WaitForLines(3, seconds(10));
    ASSERT_EQ(SentCodes(lines), (std::vector<std::int64_t>{500015042, 500015040, 500015041}));
    for (const double gap : Gaps(lines)) EXPECT_GE(gap, 0.45);
}

// While another program's run holds the deck, a run of corvina-send (several
// codes, or a text) is refused with one line and sends nothing; a single
// code still goes out between the run's codes, as a stop must.
TEST_F(CorvinaSend, ARunIsRefusedWhileAnotherProgramsRunHoldsTheDeck) {
    {
        auto recording = corvina::runtime::ClaimDeck(corvina::runtime::RunName::Part("recorder"), "is recording track 2");
        ASSERT_TRUE(recording);
        recording.Describe("is recording track 3");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"md-play", "md-pause"}, {"--text", "Side A"}, {"--text", "A"}}) {
            SCOPED_TRACE(args[0] + " " + args[1]);
            const auto refused = RunProgram(kSend, args);
            EXPECT_EQ(refused.exitStatus, 1);
            EXPECT_EQ(refused.err,
                      "corvina-send: The deck is busy: Corvina's recorder is recording track 3. Nothing was sent.\n");
        }
        const auto single = RunProgram(kSend, {"md-stop"});
        EXPECT_EQ(single.exitStatus, 0) << single.err;
    }
    // The deck is free once the run has gone.
    const auto after = RunProgram(kSend, {"md-play", "md-pause"});
    EXPECT_EQ(after.exitStatus, 0) << after.err;
    // In order: the refused runs sent nothing before the single code.
    EXPECT_EQ(SentCodes(pty->WaitForLines(3, seconds(10))), (std::vector<std::int64_t>{500015040, 500015042, 500015041}));
}

// Two programs at once, whatever lies at the name of the record of the last
// line, or when one of them cannot reach the record the other uses: neither
// hangs, and their lines stay half a second apart (lines too close run into
// one another and read as one that is no code).
TEST_F(CorvinaSend, TwoProgramsAtOnceStayApartWhateverTheRecordIs) {
    struct stat st {};
    ASSERT_EQ(::stat(kCom2Device.c_str(), &st), 0);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime);
    const std::string record = std::string(runtime) + "/corvina-line-" + std::to_string(major(st.st_rdev)) + "-" +
                               std::to_string(minor(st.st_rdev));
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::vector<std::string> second;  // how the second program starts
    };
    const std::vector<std::string> plain = {kSend, "md-stop"};
    const Case cases[] = {
        {"junk", [&] { std::ofstream(record) << "hello"; }, plain},
        {"a time ahead", [&] { std::ofstream(record) << "18446744073709551615\n"; }, plain},
        {"a folder", [&] { ASSERT_EQ(::mkdir(record.c_str(), 0700), 0); }, plain},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }, plain},
        {"another runtime folder", [] {}, {"/usr/bin/env", "XDG_RUNTIME_DIR=/nonexistent", kSend, "md-stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(record);
        c.plant();
        pty->Clear();
        corvina::testing::BackgroundProgram run(kSend, {"vol+", "vol-"});
        corvina::testing::BackgroundProgram single(c.second[0], {c.second.begin() + 1, c.second.end()});
        EXPECT_EQ(run.Wait(), 0) << run.err();
        EXPECT_EQ(single.Wait(), 0) << single.err();
        const auto lines = pty->WaitForLines(3, seconds(10));
        auto codes = SentCodes(lines);
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<std::int64_t>{500015040, 500016018, 500016019}))
            << "gaps " << ::testing::PrintToString(Gaps(lines));
        for (const double gap : Gaps(lines)) EXPECT_GE(gap, 0.45);
    }
    std::filesystem::remove_all(record);
}

// The tray program sends through the same IR module as this test does here,
// with corvina-send runs in between.
TEST_F(CorvinaSend, AnotherProgramsCodesAndItsOwnInterleavedStayApart) {
    corvina::testing::RealTimeDesktop desktop;
    corvina::ir::modSonyIR ir(desktop.services(), corvina::serial::PlatformCommLayer());
    ir.SendCode(500015042);
    EXPECT_EQ(RunProgram(kSend, {"500015040"}).exitStatus, 0);
    ir.SendCode(500015041);
    EXPECT_EQ(RunProgram(kSend, {"--text", "A"}).exitStatus, 0);
    EXPECT_TRUE(desktop.messages.texts.empty());
    const auto lines = pty->WaitForLines(4, seconds(10));
    ASSERT_EQ(SentCodes(lines), (std::vector<std::int64_t>{500015042, 500015040, 500015041, 1303130065}));
    for (const double gap : Gaps(lines)) EXPECT_GE(gap, 0.45);
}

// The tray program runs in the user's locale, corvina-send from a script in
// the C locale: a German user's panel click and a script's code right after
// it stay half a second apart.
TEST_F(CorvinaSend, CodesOfAProgramInAGermanLocaleAndOfOneInTheCLocaleStayApart) {
    const corvina::testing::DecimalCommaLocale german;
    ASSERT_EQ(german.problem(), "");
    const corvina::testing::ScopedVariable script{"LC_ALL", "C"};
    corvina::testing::RealTimeDesktop desktop;
    corvina::ir::modSonyIR ir(desktop.services(), corvina::serial::PlatformCommLayer());
    for (int i = 0; i < 2; ++i) {
        ir.SendCode(500015042);
        const auto r = RunProgram(kSend, {"500015040"});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
    }
    EXPECT_TRUE(desktop.messages.texts.empty());
    const auto lines = pty->WaitForLines(4, seconds(10));
    // Lines too close run into one another and read as one that is no code.
    ASSERT_EQ(SentCodes(lines), (std::vector<std::int64_t>{500015042, 500015040, 500015042, 500015040}))
        << "gaps " << ::testing::PrintToString(Gaps(lines));
    for (const double gap : Gaps(lines)) EXPECT_GE(gap, 0.45);
}

// --port, then the settings file: each puts the code on its own device and
// nothing on COM2. A code sent to COM2 after them is the first it gets.
TEST_F(CorvinaSend, PortOptionAndSettingsFileChooseTheDevice) {
    corvina::testing::PtyPort option(config / "option-port"), settings(config / "settings-port");
    auto r = RunProgram(kSend, {"--port", config / "option-port", "md-play"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(SentCodes(option.WaitForLines(1, seconds(10))), (std::vector<std::int64_t>{500015042}));

    std::filesystem::create_directories(config.path() / "corvina");
    config.Write("corvina/corvina.conf", "# the adapter\nport = " + (config / "settings-port") + "\n");
    r = RunProgram(kSend, {"md-stop"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(SentCodes(settings.WaitForLines(1, seconds(10))), (std::vector<std::int64_t>{500015040}));

    // The variable wins over the file, --port over both.
    {
        corvina::testing::ScopedVariable variable("CORVINA_PORT", config / "option-port");
        EXPECT_EQ(RunProgram(kSend, {"md-pause"}).exitStatus, 0);
        EXPECT_EQ(RunProgram(kSend, {"--port=" + kCom2Device, "md-play"}).exitStatus, 0);
    }
    EXPECT_EQ(SentCodes(option.WaitForLines(2, seconds(10))), (std::vector<std::int64_t>{500015042, 500015041}));
    EXPECT_EQ(SentCodes(pty->WaitForLines(1, seconds(10))), (std::vector<std::int64_t>{500015042}));
    EXPECT_EQ(settings.bytesReceived(), 2212u);
    EXPECT_EQ(option.bytesReceived(), 2u * 2212u);
}

// A faulty line is reported with its file and line and left out; the
// file's sound port still counts, and the file stays as the user wrote it.
TEST_F(CorvinaSend, ABadLineOfTheSettingsFileIsReportedAndLeftOut) {
    corvina::testing::PtyPort settings(config / "settings-port");
    std::filesystem::create_directories(config.path() / "corvina");
    const std::string contents = "line = 40k\nport = " + (config / "settings-port") + "\n";
    const std::string file = config.Write("corvina/corvina.conf", contents);
    const auto r = RunProgram(kSend, {"md-play"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Said once, though both the port's choice and the line's read the file.
    EXPECT_EQ(r.err.rfind("corvina-send: The settings file " + file + ", line 1: \"line = 40k\" is refused", 0), 0u)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find("Corvina leaves the line out until it is mended.\n"), std::string::npos) << r.err;
    EXPECT_EQ(SentCodes(settings.WaitForLines(1, seconds(10))), (std::vector<std::int64_t>{500015042}));
    EXPECT_EQ(pty->bytesReceived(), 0u);
    EXPECT_EQ(corvina::testing::TempDir::ReadFile(file), contents);
}

TEST_F(CorvinaSend, HelpAndListPortsNameThePortInUse) {
    auto r = RunProgram(kSend, {"--port", "/dev/ttyS0", "--help"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.out.find("The port now: /dev/ttyS0 (from --port)."), std::string::npos) << r.out;
    r = RunProgram(kSend, {"--help"});
    EXPECT_NE(r.out.find("The port now: " + kCom2Device + " (the build's default)."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(config / "corvina/corvina.conf"), std::string::npos) << r.out;

    // Whatever ports this machine has: one a line, the device first; the
    // one in use, when listed, marked.
    r = RunProgram(kSend, {"--list-ports"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    if (r.out != "No serial ports found.\n") {
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("/dev/", 0), 0u) << line;
        EXPECT_EQ(r.out.find("(in use)"), std::string::npos) << r.out;
        const std::string first = r.out.substr(0, r.out.find(' '));
        r = RunProgram(kSend, {"--port", first, "--list-ports"});
        EXPECT_TRUE(r.out.substr(0, r.out.find('\n')).ends_with("  (in use)")) << r.out;
    }
    EXPECT_EQ(RunProgram(kSend, {"--list-ports", "x"}).exitStatus, 2);
}

TEST_F(CorvinaSend, HelpExplainsTheArguments) {
    const auto r = RunProgram(kSend, {"--help"});
    EXPECT_EQ(r.exitStatus, 0);
    for (const char* word : {"--text", "--encode", "--list", "500015042", "md-play", "Exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    const auto version = RunProgram(kSend, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("corvina-send ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
}

}  // namespace
