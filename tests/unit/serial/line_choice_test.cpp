// The choice of the line: the order of its sources, its bad values, the
// option, and the settings file's line key.

#include "serial/LineChoice.h"
#include "serial/Settings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace serial = corvina::serial;
using corvina::testing::TempDir;
using serial::PortSource;

// Reads in binary so that line ends are compared byte for byte. A file that cannot be opened gives
// an empty string, which then fails the comparison with the expected text.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LineChoice, TheStrongestSourceGivenWinsAsForThePort) {
    TempDir dir{"line-order"};
    const std::string file38 = dir.Write("38.conf", "port = /dev/ttyUSB0\nline = 38k\n");
    // Written without blanks around the '=', so the key is read in both spellings. It agrees with
    // the 46k variable in "option over all", where only the option says 38k.
    const std::string file46 = dir.Write("46.conf", "line=46k\n");
    const std::string portOnly = dir.Write("port.conf", "port = /dev/ttyUSB0\n");
    const std::string missing = dir / "none.conf";
    struct Case {
        const char* name;
        std::optional<std::string> option, environment;
        std::string settings;
        // Compared by address below: the choice must point at the one shared object, not at an
        // equal copy.
        const serial::LineFormat* line;
        PortSource source;
        std::string origin;
    };
    // The default is 46k as well, so in "variable over file" the line alone would not prove that
    // the variable was read; its source and origin do. A missing file, an empty path and a blank
    // variable count as not given, and leave no problem behind.
    const Case cases[] = {
        {"nothing", {}, {}, missing, &serial::kLine46k, PortSource::BuildDefault, "the default"},
        {"no settings folder", {}, {}, "", &serial::kLine46k, PortSource::BuildDefault, "the default"},
        {"a file without the key", {}, {}, portOnly, &serial::kLine46k, PortSource::BuildDefault, "the default"},
        {"file alone", {}, {}, file38, &serial::kLine38k, PortSource::SettingsFile, "from " + file38},
        {"variable over file", {}, "46k", file38, &serial::kLine46k, PortSource::Environment, "from CORVINA_LINE"},
        {"option over all", "38k", "46k", file46, &serial::kLine38k, PortSource::Option, "from --line"},
        {"blank variable is unset", {}, " ", file38, &serial::kLine38k, PortSource::SettingsFile, "from " + file38},
        {"blanks around a name", {}, " 38k ", missing, &serial::kLine38k, PortSource::Environment, "from CORVINA_LINE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const serial::LineChoice choice = serial::ChooseLine(serial::LineSources{c.option, c.environment, c.settings});
        EXPECT_EQ(choice.line, c.line);
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(choice.Origin(), c.origin);
        EXPECT_TRUE(choice.problems.empty());
    }
}

TEST(LineChoice, ABadVariableIsPassedOverAndSaidWhy) {
    TempDir dir{"line-variable"};
    const std::string file = dir.Write("corvina.conf", "line = 38k\n");
    // Names are matched exactly and by case: "38K" is refused although "38k" is a line, and
    // neither a missing unit nor a longer one is mended.
    for (const char* bad : {"38", "38K", "46khz", "7N1"}) {
        SCOPED_TRACE(bad);
        const serial::LineChoice choice = serial::ChooseLine(serial::LineSources{{}, bad, file});
        // The file says 38k and the default is 46k, so this shows that the search goes on to the
        // next source after a bad variable instead of dropping to the default.
        EXPECT_EQ(choice.line, &serial::kLine38k);
        EXPECT_EQ(choice.source, PortSource::SettingsFile);
        EXPECT_EQ(choice.problems,
                  (std::vector<std::string>{"CORVINA_LINE=\"" + std::string(bad) + "\" is not used: the line is 46k or 38k."}));
    }
}

// A bad line makes the file count for nothing, the port too, as any fault of
// the file does; the message names the file and the line.
TEST(LineChoice, ABadLineInTheFileIsAFaultNamingFileAndLine) {
    TempDir dir{"line-file"};
    struct Case {
        std::string contents;
        std::string problem;
    };
    // The last case has two good values; the fault is the repetition, and the message points back
    // to the line that came first.
    const Case cases[] = {
        {"port = /dev/ttyUSB0\nline = 40k\n", "line 2: \"line = 40k\" is refused: the line is 46k or 38k."},
        {"line = 38 kHz\n", "line 1: \"line = 38 kHz\" is refused: the line is 46k or 38k."},
        {"line =\n", "line 1: \"line =\" gives the line no value."},
        {"line = 38k\nline = 46k\n", "line 2: the line is set a second time (first on line 1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        const std::string file = dir.Write("corvina.conf", c.contents);
        const serial::Settings settings = serial::ReadSettings(file);
        // An ASSERT, because the lines below index the first problem.
        ASSERT_EQ(settings.problems.size(), 1u);
        EXPECT_NE(settings.problems[0].find("The settings file " + file + ", " + c.problem), std::string::npos)
            << settings.problems[0];
        // "3k" is a bad variable, so two sources fail here. Their problems stand in the order the
        // sources are tried: the variable's at 0, the file's at 1.
        const serial::LineChoice line = serial::ChooseLine(serial::LineSources{{}, "3k", file});
        EXPECT_EQ(line.line, &serial::kLine46k);
        EXPECT_EQ(line.source, PortSource::BuildDefault);
        ASSERT_EQ(line.problems.size(), 2u);
        EXPECT_EQ(line.problems[1], settings.problems[0]);
        const serial::PortChoice port = serial::ChoosePort(serial::PortSources{{}, {}, file});
        EXPECT_EQ(port.source, PortSource::BuildDefault);
        // The file's fault is told once, by whichever choice tells first.
        EXPECT_EQ(serial::ProblemsBeyond(line, port), std::vector<std::string>{line.problems[0]});
    }
}

TEST(LineChoice, TheLineIsSavedBesideThePortAndABadOneIsNot) {
    TempDir dir{"line-write"};
    const std::string file = dir.Write("corvina.conf", "# mine\nport = /dev/ttyUSB0\n");
    // An empty string means saved; otherwise the returned text is the reason. The first save finds
    // no line key and appends one, the second replaces the value where it stands.
    EXPECT_EQ(serial::WriteSetting(file, serial::kLineKey, "38k"), "");
    EXPECT_EQ(Contents(file), "# mine\nport = /dev/ttyUSB0\nline = 38k\n");
    EXPECT_EQ(serial::WriteSetting(file, serial::kLineKey, "46k"), "");
    EXPECT_EQ(Contents(file), "# mine\nport = /dev/ttyUSB0\nline = 46k\n");
    // The value is checked before anything is written, so the 46k saved above is still there
    // afterwards.
    EXPECT_EQ(serial::WriteSetting(file, serial::kLineKey, "40k"), "Cannot save the line \"40k\": the line is 46k or 38k.");
    EXPECT_EQ(Contents(file), "# mine\nport = /dev/ttyUSB0\nline = 46k\n");
}

TEST(LineOption, TakenOutOfTheArguments) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> line;
        // Compared only when the option was taken without a problem; what is left of the arguments
        // after a failure is not laid down here.
        std::vector<std::string> rest;
        std::string problem;
    };
    const std::string needs = "--line needs a line, 46k or 38k";
    // An argument that starts with dashes is not taken as the value: "--line --port" gets the
    // plain message, while "--line=" does give a value, an empty one, and is quoted as ''. Given
    // twice, the first value stays in place although the call fails.
    const Case cases[] = {
        {{"--line", "38k", "md-play"}, "38k", {"md-play"}, ""},
        {{"--port", "/dev/x", "--line=46k"}, "46k", {"--port", "/dev/x"}, ""},
        {{"md-play"}, std::nullopt, {"md-play"}, ""},
        {{"--line"}, std::nullopt, {}, needs},
        {{"--line", "--port", "/dev/x"}, std::nullopt, {}, needs},
        {{"--line", "40k"}, std::nullopt, {}, needs + ", not '40k'"},
        {{"--line="}, std::nullopt, {}, needs + ", not ''"},
        {{"--line", "38k", "--line=46k"}, "38k", {}, "--line is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
        std::vector<std::string> args = c.args;
        std::optional<std::string> line;
        std::string problem;
        // The result is true exactly when no problem is told, also when the option is absent; the
        // line then stays unset.
        EXPECT_EQ(serial::TakeLineOption(args, line, problem), c.problem.empty());
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(line, c.line);
        if (c.problem.empty()) {
            EXPECT_EQ(args, c.rest);
        }
    }
}

}  // namespace
