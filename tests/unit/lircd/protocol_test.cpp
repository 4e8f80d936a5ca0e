/*
 * Checks the text side of the LIRC service, with no socket and no port. Request lines go through
 * ParseRequest, which either answers them itself (a reply, good or bad) or hands back a send with
 * its keys and count. FormatReply then wraps a reply into the packet a client reads. The last
 * tests cover how the log prints raw bytes and what the generated lircd.conf holds. Expected codes
 * and key counts are written out here, so a change to the key table shows up as a failure.
 */
#include "lircd/LircProtocol.h"
#include "lircd/LircdConf.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using corvina::lircd::FormatReply;
using corvina::lircd::ParseRequest;
using corvina::lircd::Request;

// The raw line goes to both calls, because the packet echoes the request as it was received. The
// kind is checked with EXPECT, since ASSERT cannot be used in a function that returns a value.
std::string Answered(const std::string& line) {
    const Request request = ParseRequest(line, "9.8.7");
    EXPECT_EQ(request.kind, Request::Kind::Answer) << line;
    return FormatReply(line, request.reply);
}

TEST(LircProtocol, RepliesArePacketsAsLircdsClientsReadThem) {
    EXPECT_EQ(Answered("VERSION"), "BEGIN\nVERSION\nSUCCESS\nDATA\n1\n9.8.7\nEND\n");
    // The carriage return does not spoil the directive but stays in the echoed line, and so does
    // the lower case.
    EXPECT_EQ(Answered("version\r"), "BEGIN\nversion\r\nSUCCESS\nDATA\n1\n9.8.7\nEND\n");
    // irsend sends empty arguments as spaces.
    EXPECT_EQ(Answered("LIST  "), "BEGIN\nLIST  \nSUCCESS\nDATA\n1\ncorvina\nEND\n");
    // The value is the key's code as 16 hex digits: 500015042 is 0x1dcd9fc2. The names match in
    // any case, but the reply writes them in lower case.
    EXPECT_EQ(Answered("list CORVINA md-play"), "BEGIN\nlist CORVINA md-play\nSUCCESS\nDATA\n1\n000000001dcd9fc2 md-play\nEND\n");
    // A reply without data has no DATA section at all, not one with a count of 0.
    EXPECT_EQ(FormatReply("SEND_ONCE corvina md-play", {}), "BEGIN\nSEND_ONCE corvina md-play\nSUCCESS\nEND\n");
}

TEST(LircProtocol, ListingTheRemoteGivesEveryKeyWithItsCodeValue) {
    const Request request = ParseRequest("LIST corvina ", "1");
    // An ASSERT, as the fixed indices below would read past the end of a shorter list. Index 34 is
    // the first key after the panel's buttons.
    ASSERT_EQ(request.reply.data.size(), 49u);  // the panel's 34 buttons, then what the runs send
    EXPECT_EQ(request.reply.data[34], "000000001dcd9fc5 md-record");  // 500015045
    EXPECT_EQ(request.reply.data.back(), "000000001dcd9fa1 md-0");  // 500015009
    EXPECT_EQ(request.reply.data[0], "000000001dcd9449 function");  // 500012105
    EXPECT_EQ(request.reply.data[7], "000000004d98a7b8 play-mode");  // 1301850040
    for (const std::string& line : request.reply.data)
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9a-f]{16} [a-z0-9/+-]+"))) << line;
}

TEST(LircProtocol, SendsNameTheirKeysInOrderWithTheCount) {
    struct Case {
        std::string line;
        Request::Kind kind;
        std::vector<std::int32_t> codes;
        int count;
    };
    // Case does not matter, an underscore stands for a hyphen, and runs of blanks or tabs separate
    // words. A number after the keys is the count: it is 1 when left out, and 0 also means 1. The
    // codes keep the order of the names.
    const std::vector<Case> cases = {
        {"SEND_ONCE corvina md-play", Request::Kind::SendOnce, {500015042}, 1},
        {"send_once corvina MD_PAUSE md-stop", Request::Kind::SendOnce, {500015041, 500015040}, 1},
        {"SEND_ONCE corvina vol+ 3\r", Request::Kind::SendOnce, {500016018}, 3},
        {"SEND_ONCE corvina vol- 0", Request::Kind::SendOnce, {500016019}, 1},
        {"SEND_ONCE\tcorvina  md-play md-stop 25", Request::Kind::SendOnce, {500015042, 500015040}, 25},
        {"SEND_START corvina vol+", Request::Kind::SendStart, {500016018}, 1},
        {"Send_Stop corvina vol+", Request::Kind::SendStop, {500016018}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Request request = ParseRequest(c.line, "1");
        // When a line is refused, its reply's first data line is the parser's reason, so it is
        // printed. A send has no data, hence the test for empty.
        ASSERT_EQ(request.kind, c.kind) << (request.reply.data.empty() ? "" : request.reply.data[0]);
        std::vector<std::int32_t> codes;
        for (const auto& key : request.keys) codes.push_back(key.code);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(request.count, c.count);
    }
}

// Builds lines too long to write out: " no set" 39 times names 78 keys, and 78 times 50 makes the
// 3900 codes of the message.
std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(LircProtocol, WhatCannotBeServedIsAnErrorWithOneLineSayingWhy) {
    // A number right after the remote is taken as a key name, not a count, so "3" gets the hint
    // md-3. A last word that looks like a number is checked as a count, and one too large for 64
    // bits gets the same message as 51. The limit is on keys times count: 2 keys 26 times is 52
    // and refused, though 26 alone is a valid count.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty request"},
        {" \t ", "empty request"},
        {"SEND_ONCE corvina md-plya", "unknown key: \"md-plya\" in remote corvina; nearest: md-play"},
        {"SEND_ONCE corvina md-play nope", "unknown key: \"nope\" in remote corvina"},
        {"SEND_ONCE sony md-play", "unknown remote: \"sony\"; the remote is corvina"},
        {"SEND_ONCE corvina", "SEND_ONCE needs a remote and a key: SEND_ONCE corvina md-play"},
        {"SEND_ONCE corvina 3", "unknown key: \"3\" in remote corvina; nearest: md-3"},
        {"SEND_ONCE corvina md-play 51", "bad count: \"51\"; a count is 0 to 50"},
        {"SEND_ONCE corvina md-play -1", "bad count: \"-1\"; a count is 0 to 50"},
        {"SEND_ONCE corvina md-play 99999999999999999999", "bad count: \"99999999999999999999\"; a count is 0 to 50"},
        {"SEND_START corvina vol+ vol-", "SEND_START takes one key"},
        {"SEND_STOP corvina", "SEND_STOP needs a remote and a key: SEND_STOP corvina md-play"},
        {"LIST corvina md-play md-stop", "LIST takes a remote and at most one key"},
        {"LIST other", "unknown remote: \"other\"; the remote is corvina"},
        {"VERSION now", "VERSION takes no arguments"},
        {"SET_TRANSMITTERS 1 3", "SET_TRANSMITTERS is not supported: corvina-lircd only sends"},
        {"SIMULATE 0000000000000476 00 OK X", "SIMULATE is not supported: corvina-lircd only sends"},
        {"PLAY corvina md-play", "unknown directive: \"PLAY\""},
        {"SEND_ONCE corvina \xff\xfe", "unknown key: \"\xff\xfe\" in remote corvina"},
        // At most 50 codes in all, however they are made up.
        {"SEND_ONCE corvina md-play md-stop 26",
         "too many codes: 2 keys times 26 is 52; a request sends at most 50 codes in all"},
        {"SEND_ONCE corvina" + Repeated(" no set", 39) + " 50",
         "too many codes: 78 keys times 50 is 3900; a request sends at most 50 codes in all"},
        {"SEND_ONCE corvina" + Repeated(" vol+", 51),
         "too many codes: 51 keys times 1 is 51; a request sends at most 50 codes in all"},
    };
    for (const auto& [line, why] : cases) {
        SCOPED_TRACE(line);
        const Request request = ParseRequest(line, "1");
        EXPECT_EQ(request.kind, Request::Kind::Answer);
        EXPECT_FALSE(request.reply.success);
        // Comparing the whole vector also proves that there is exactly one line.
        EXPECT_EQ(request.reply.data, std::vector<std::string>{why});
    }
}

TEST(LircProtocol, TheLogShowsJunkAsEscapes) {
    // The backslash is escaped too, as \x5c, so a typed "\x1b" cannot be mistaken in the log for a
    // real escape byte.
    EXPECT_EQ(corvina::lircd::Printable("LIST \x1b[2J\xff\\ ok"), "LIST \\x1b[2J\\xff\\x5c ok");
}

// LIRC's bit order: the first bit sent is the code's highest. The power
// button (command 21, address 16) is Sony's well-known 0xA81.
TEST(LircdConf, DescribesEachCodeLengthAsOneSircRemote) {
    const std::string conf = corvina::lircd::LircdConf("1.2.3");
    for (const char* part : {"begin remote\n  name  corvina-12\n  bits  12\n", "begin remote\n  name  corvina-20\n  bits  20\n",
                             "  flags SPACE_ENC|CONST_LENGTH\n", "  header 2400 600\n", "  one    1200 600\n",
                             "  zero    600 600\n", "  gap   45000\n", "  frequency 40000\n",
                             "    power            0xA81\n", "    play-mode        0x14B9C\n", "corvina-send 1.2.3"})
        EXPECT_NE(conf.find(part), std::string::npos) << part;
    // Key lines are indented by four spaces and the settings by two, so this counts keys over both
    // remotes. Stepping one past each match keeps find from returning it again.
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = conf.find("\n    ", at)) != std::string::npos; ++at) ++listed;
    EXPECT_EQ(listed, 49u);
    // find gives the first match, so md-play stands in the 12-bit remote. The blanks around "yes"
    // keep it from matching inside another word.
    EXPECT_LT(conf.find("md-play"), conf.find("corvina-20"));
    EXPECT_GT(conf.find("    yes "), conf.find("corvina-20"));
}

}  // namespace
