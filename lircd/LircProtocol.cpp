/*
 * Turns one line of lircd's text protocol into a Request, and a Reply back into packet text,
 * keeping no state between calls. ParseRequest splits the line, picks a branch by the uppercased
 * first word, and returns either keys to send or a finished answer. A problem found on the way
 * becomes an error Reply inside an ordinary Request, so the caller treats bad and good lines
 * alike. The sending itself is left to the caller.
 */
#include "lircd/LircProtocol.h"

#include "deck/Keymap.h"
#include "text/Printable.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

namespace corvina::lircd {

namespace {

// The views point into line, whose characters must outlive them. A blank line gives an empty
// vector, which has to be ruled out before words[0] is taken.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        const std::size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) break;
        at = end;
    }
    return words;
}

std::string Upper(std::string_view word) {
    std::string text(word);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool IsRemote(std::string_view word) { return Upper(word) == Upper(kRemote); }

Reply Error(std::string why) { return Reply{false, {std::move(why)}}; }

Request Answer(Reply reply) {
    Request request;
    request.reply = std::move(reply);
    return request;
}

std::string Quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

// The key a word names, with the name that --list gives it.
std::optional<Key> FindKey(std::string_view word) {
    const auto code = deck::CodeOfKeyName(word);
    if (!code) return std::nullopt;
    return Key{*code, std::string(deck::NameOfCode(*code))};
}

std::string UnknownKey(std::string_view word) {
    std::string why = "unknown key: " + Quoted(word) + " in remote " + kRemote;
    const auto nearest = deck::NearestKeyNames(word);
    for (std::size_t i = 0; i < nearest.size(); ++i) why += (i == 0 ? "; nearest: " : ", ") + nearest[i];
    return why;
}

std::string KeyLine(const Key& key) {
    // Sixteen hex digits and the closing NUL. The cast widens a negative code with its sign, so -1
    // prints as sixteen f's and still fits.
    char code[17];
    std::snprintf(code, sizeof code, "%016" PRIx64, static_cast<std::uint64_t>(key.code));
    return std::string(code) + " " + key.name;
}

// A minus sign needs digits after it: "-5" passes here so that SendOnce can refuse it as a bad
// count, while "-" alone is left to be looked up as a key.
bool IsNumber(std::string_view word) {
    const std::size_t digits = word.size() > 1 && word[0] == '-' ? 1 : 0;
    return word.size() > digits && word.find_first_not_of("0123456789", digits) == std::string_view::npos;
}

// Checks "REMOTE KEY..." after a send's directive; on success fills keys.
std::optional<Reply> TakeKeys(const std::vector<std::string_view>& words, std::size_t most, Request& request) {
    const std::string directive = Upper(words[0]);
    if (words.size() < 3) return Error(directive + " needs a remote and a key: " + directive + " corvina md-play");
    if (!IsRemote(words[1])) return Error("unknown remote: " + Quoted(words[1]) + "; the remote is " + kRemote);
    if (words.size() - 2 > most) return Error(directive + " takes one key");
    for (std::size_t i = 2; i < words.size(); ++i) {
        const auto key = FindKey(words[i]);
        if (!key) return Error(UnknownKey(words[i]));
        // Keys found before an unknown one stay in request, so a caller that gets a Reply back
        // must discard the request, as both callers do.
        request.keys.push_back(*key);
    }
    return std::nullopt;
}

Request SendOnce(std::vector<std::string_view> words) {
    Request request;
    request.kind = Request::Kind::SendOnce;
    // Four words are the least that can carry a count: directive, remote, key, count. In SEND_ONCE
    // corvina 5 the last word is taken as a key name.
    if (words.size() >= 4 && IsNumber(words.back())) {
        const std::string_view count = words.back();
        // The length is checked before std::stoi, which throws when a number does not fit an int.
        // So 050 is taken as 50, while 0050 is refused for its length.
        if (count[0] == '-' || count.size() > 3 || std::stoi(std::string(count)) > kMaxCount)
            return Answer(Error("bad count: " + Quoted(count) + "; a count is 0 to " + std::to_string(kMaxCount)));
        // A count of 0 still sends each key once.
        request.count = std::max(1, std::stoi(std::string(count)));
        words.pop_back();
    }
    if (auto problem = TakeKeys(words, kMaxRequestBytes, request)) return Answer(*problem);
    // The count alone does not bound the work: 3 keys with a count of 20 pass the check above but
    // make 60 codes, over kMaxCodes.
    const std::size_t codes = request.keys.size() * static_cast<std::size_t>(request.count);
    if (codes > static_cast<std::size_t>(kMaxCodes))
        return Answer(Error("too many codes: " + std::to_string(request.keys.size()) + " keys times " +
                            std::to_string(request.count) + " is " + std::to_string(codes) +
                            "; a request sends at most " + std::to_string(kMaxCodes) + " codes in all"));
    return request;
}

Request List(const std::vector<std::string_view>& words) {
    if (words.size() == 1) return Answer(Reply{true, {kRemote}});
    if (!IsRemote(words[1])) return Answer(Error("unknown remote: " + Quoted(words[1]) + "; the remote is " + kRemote));
    if (words.size() == 2) {
        Reply reply;
        for (const auto& button : deck::Keys())
            reply.data.push_back(KeyLine(Key{button.code, std::string(button.name)}));
        return Answer(reply);
    }
    if (words.size() > 3) return Answer(Error("LIST takes a remote and at most one key"));
    const auto key = FindKey(words[2]);
    if (!key) return Answer(Error(UnknownKey(words[2])));
    return Answer(Reply{true, {KeyLine(*key)}});
}

}  // namespace

std::string FormatReply(std::string_view echo, const Reply& reply) {
    std::string text = "BEGIN\n";
    text.append(echo).append("\n").append(reply.success ? "SUCCESS\n" : "ERROR\n");
    // Without lines the whole DATA part is left out, so a plain success is BEGIN, the echo,
    // SUCCESS and END.
    if (!reply.data.empty()) {
        text += "DATA\n" + std::to_string(reply.data.size()) + "\n";
        for (const std::string& line : reply.data) text += line + "\n";
    }
    return text + "END\n";
}

Request ParseRequest(std::string_view line, std::string_view version) {
    // Words does not treat a CR as a blank, so left in place it would stick to the last word and
    // spoil its lookup.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = Words(line);
    if (words.empty()) return Answer(Error("empty request"));
    const std::string directive = Upper(words[0]);
    if (directive == "VERSION") {
        if (words.size() > 1) return Answer(Error("VERSION takes no arguments"));
        return Answer(Reply{true, {std::string(version)}});
    }
    if (directive == "LIST") return List(words);
    if (directive == "SEND_ONCE") return SendOnce(words);
    if (directive == "SEND_START" || directive == "SEND_STOP") {
        Request request;
        request.kind = directive == "SEND_START" ? Request::Kind::SendStart : Request::Kind::SendStop;
        // Success leaves exactly one key in the request, which is what lets the server read
        // keys[0] without a check.
        if (auto problem = TakeKeys(words, 1, request)) return Answer(*problem);
        return request;
    }
    for (const char* other : {"SET_TRANSMITTERS", "SIMULATE", "SET_INPUTLOG", "DRV_OPTION"})
        if (directive == other) return Answer(Error(directive + " is not supported: corvina-lircd only sends"));
    return Answer(Error("unknown directive: " + Quoted(words[0])));
}

std::string Printable(std::string_view bytes) { return text::Printable(bytes); }

}  // namespace corvina::lircd
