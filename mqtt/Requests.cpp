/*
 * Turns a message on a command topic into a Request of code values, and bounds what may wait to be
 * sent and how many error messages go out. ParseRequest picks the reading by topic; the result
 * holds either a whole request or the reason for none, never a part of one. The queue then takes a
 * request or refuses it whole, and counts its codes first as waiting and, once taken, as under way
 * until Done(). Refusals are worded here, while ErrorBudget decides whether another message may go
 * out.
 */
#include "mqtt/Requests.h"

#include "ir/DeviceCodes.h"
#include "ir/TextCodes.h"
#include "deck/Keymap.h"
#include "text/Charsets.h"
#include "text/Printable.h"

#include <algorithm>

namespace corvina::mqtt {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Runs of blanks give no empty words: " 12  34 " yields "12" and "34". The words are views into
// text, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        std::size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The name --list gives a code, or the code value itself.
std::string NameOf(std::int32_t code) {
    if (const std::string_view name = deck::NameOfCode(code); !name.empty()) return std::string(name);
    return std::to_string(code);
}

Parsed Problem(std::string problem) { return Parsed{std::nullopt, std::move(problem)}; }

std::optional<std::int32_t> KeyCode(std::string_view word, std::string& problem) {
    // Checked before the lookup, so that an overlong word is neither copied nor quoted in the
    // message.
    if (word.size() > kMaxKeyBytes) {
        problem = "a key is at most " + std::to_string(kMaxKeyBytes) + " bytes long";
        return std::nullopt;
    }
    bool unknownName = false;
    return deck::CodeOfKey(std::string(word), problem, unknownName);
}

// One key is the whole payload, which may hold blanks ("MD play"); several
// are separated by blanks.
Parsed Keys(std::string_view payload, bool one) {
    std::vector<std::string_view> words = one ? std::vector<std::string_view>{payload} : Words(payload);
    // A vector holding one empty view is not itself empty, so the check below would miss it.
    if (one && payload.empty()) words.clear();
    if (words.empty()) return Problem(one ? "no key given" : "no keys given");
    if (words.size() > kMaxKeys)
        return Problem(std::to_string(words.size()) + " keys in one message; the most is " + std::to_string(kMaxKeys));
    Request request;
    for (const std::string_view word : words) {
        std::string problem;
        const auto code = KeyCode(word, problem);
        // The first bad key drops the codes gathered so far: a message is sent whole or not at
        // all.
        if (!code) return Problem(problem + "; nothing was sent");
        request.codes.push_back(*code);
    }
    request.what = request.codes.size() == 1 ? NameOf(request.codes[0]) : std::to_string(request.codes.size()) + " keys";
    return Parsed{std::move(request), {}};
}

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count) text::NextCodePoint(utf8, pos);
    return count;
}

Parsed Text(std::string_view payload) {
    const std::size_t characters = CharacterCount(payload);
    if (characters > kMaxTextCharacters)
        return Problem("the text has " + std::to_string(characters) + " characters; the most is " +
                       std::to_string(kMaxTextCharacters) + "; nothing was sent");
    const std::string deck = ir::DeckText(payload);
    if (deck.empty()) return Problem("the text is empty; nothing was sent");
    // A character may take several on the deck (the ligature "\uFB03" is "ffi").
    if (deck.size() > kMaxTextCharacters)
        return Problem("the text takes " + std::to_string(deck.size()) + " characters on the deck; the most is " +
                       std::to_string(kMaxTextCharacters) + "; nothing was sent");
    Request request;
    request.text = true;
    // Each byte of the deck's text becomes one code, written in decimal: the address bits, five
    // digits of address, three of character. An "A" (65) ends the code in 065. The cast to
    // unsigned char keeps a byte above 127 from counting as negative.
    for (const char c : deck) {
        request.codes.push_back(static_cast<std::int32_t>(ir::kTitleCharacterAddressBits) * 100000000 +
                                static_cast<std::int32_t>(ir::kTitleCharacterAddress) * 1000 +
                                static_cast<unsigned char>(c));
    }
    // Only the wording is cut, for a text of 41 characters or more; the codes are complete by now.
    std::string shown = deck.size() > 40 ? deck.substr(0, 40) + "..." : deck;
    request.what = "the text \"" + shown + "\"";
    return Parsed{std::move(request), {}};
}

}  // namespace

Parsed ParseRequest(const Topics& topics, std::string_view topic, std::string_view payload) {
    const bool key = topic == topics.keySet, keys = topic == topics.keysSet, text = topic == topics.textSet;
    if (!key && !keys && !text) return Problem("no requests are taken on " + text::Printable(topic));
    // Comes before any parsing, so that the work done on a message is bounded. 4096 bytes still
    // pass.
    if (payload.size() > kMaxPayloadBytes)
        return Problem("a message of " + std::to_string(payload.size()) + " bytes; the most is " +
                       std::to_string(kMaxPayloadBytes) + "; nothing was sent");
    // A text keeps its outer blanks, since they may be meant; only keys are trimmed.
    if (text) return Text(payload);
    return Keys(Trimmed(payload), key);
}

bool RequestQueue::Add(Request request, std::string& problem) {
    const std::size_t codes = request.codes.size();
    // The bound that refuses it, in its own words: requests or codes.
    const bool requests = waiting_.size() >= kMaxRequests;
    // Filling the codes exactly to the bound is allowed. A refusal leaves the queue as it was.
    if (requests || Codes() + codes > kMaxCodes) {
        problem = requests ? "busy: " + std::to_string(waiting_.size()) + " requests are waiting, and at most " +
                                 std::to_string(kMaxRequests) + " may"
                           : "busy: " + std::to_string(Codes()) + " codes are waiting or under way, and at most " +
                                 std::to_string(kMaxCodes) + " may";
        // A text is one thing however many codes it takes: "3 keys were not sent", but "the text
        // ... was not sent".
        problem += "; " + request.what + (!request.text && codes > 1 ? " were" : " was") + " not sent";
        return false;
    }
    codes_ += codes;
    waiting_.push_back(std::move(request));
    return true;
}

std::optional<Request> RequestQueue::Take() {
    if (waiting_.empty()) return std::nullopt;
    Request request = std::move(waiting_.front());
    waiting_.pop_front();
    codes_ -= request.codes.size();
    // Set, not added: one request is under way at a time, so Done() belongs between two calls of
    // Take().
    underWay_ = request.codes.size();
    return request;
}

void RequestQueue::Done() { underWay_ = 0; }

// Leaves underWay_ alone, because a request already taken is no longer in the queue and ends with
// Done().
void RequestQueue::Clear() {
    waiting_.clear();
    codes_ = 0;
}

bool ErrorBudget::Take(double now) {
    // Tokens grow with the time since the last call, up to kBurst. After 20 messages at once the
    // next is held back; half a second later 0.5 * 2 gives one token, and one goes out. The first
    // call has no earlier time to count from, and a clock that steps back adds nothing.
    if (started_) tokens_ = std::min(kBurst, tokens_ + std::max(0.0, now - last_) * kPerSecond);
    started_ = true;
    // Moved on a refusal too, or the same stretch of time would be credited twice.
    last_ = now;
    if (tokens_ < 1.0) {
        ++heldBack_;
        return false;
    }
    tokens_ -= 1.0;
    return true;
}

std::size_t ErrorBudget::TakeHeldBack() {
    const std::size_t held = heldBack_;
    heldBack_ = 0;
    return held;
}

}  // namespace corvina::mqtt
