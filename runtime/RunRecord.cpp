/*
 * Decides which run may send to the deck, both within this process and between programs. A single
 * registry names this process's holder, while a lockable record with a short text shows it to the
 * others. ClaimDeck asks the registry first and the record second, and returns a claim that either
 * carries an id or explains its refusal. Describe and Release act on the registry only while it
 * still names that id, and watchers are told after the mutex is let go. DeckTurn combines a claim
 * with a watch to keep the words for a deck held by another run of this process.
 */
#include "runtime/RunRecord.h"

#include "runtime/RunRecordPlatform.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace corvina::runtime {

namespace {

constexpr std::size_t kFieldLimit = 160;
// ParseRunRecord wants these bytes exactly, so an empty or half-written text counts as no record.
constexpr std::string_view kRecordHead = "corvina-run 1\n";

// Printable ASCII only, at most kFieldLimit bytes.
std::string Clean(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (out.size() == kFieldLimit) break;
        out += c >= 0x20 && c < 0x7f ? c : '?';
    }
    return out;
}

// The run of this process that holds the deck, and who watches it.
struct Registry {
    std::mutex mutex;
    // Claims and watches draw from the same counter. It starts at 1 because 0 means no claim.
    std::uint64_t nextId = 1;
    std::uint64_t holderId = 0;  // 0: none of this process holds it
    DeckHolder holder;
    // Kept here and not in the claim, so that moving a claim leaves the lock untouched.
    std::unique_ptr<RecordHold> hold;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> watchers;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: claims may outlive static destruction
    return *registry;
}

// Every watcher, outside the lock, so that one may look at the deck or claim it.
void TellWatchers() {
    Registry& r = TheRegistry();
    // A copy, because a called watcher may add or remove watches and so change the list. One added
    // meanwhile is not called in this round.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> calls;
    {
        std::lock_guard lock(r.mutex);
        calls = r.watchers;
    }
    for (const auto& [id, call] : calls) {
        // One told before may have stopped another watch meanwhile.
        bool still = false;
        {
            std::lock_guard lock(r.mutex);
            still = std::any_of(r.watchers.begin(), r.watchers.end(), [id = id](const auto& w) { return w.first == id; });
        }
        if (still) call();
    }
}

DeckHolder UnknownHolder() {
    // A record whose text did not come through (its holder is writing it).
    DeckHolder holder;
    holder.name = {"Another Corvina program", "Another Corvina program", ""};
    holder.doing = "is sending codes";
    return holder;
}

}  // namespace

// Part("recorder") reads "The recorder" in this process and "Corvina's recorder" in another.
RunName RunName::Part(const std::string& part) {
    return {"The " + part, "Corvina's " + part, "corvina"};
}

RunName RunName::Program(const std::string& program) {
    return {program, program, program};
}

std::string DeckHolder::Words() const {
    return (here ? name.here : name.elsewhere) + " " + doing;
}

std::string DeckHolder::BusyMessage() const {
    // Mid-sentence: "the recorder", as a part of this program is named here.
    std::string words = Words();
    // Only a leading "The " is lowered; a program's own name keeps its capital.
    if (words.rfind("The ", 0) == 0) words[0] = 't';
    return "The deck is busy: " + words + ". Nothing was sent.";
}

std::string RunRecordText(const DeckHolder& holder) {
    std::string text(kRecordHead);
    text += "program=" + Clean(holder.name.program) + "\n";
    text += "process=" + std::to_string(holder.process) + "\n";
    text += "here=" + Clean(holder.name.here) + "\n";
    text += "elsewhere=" + Clean(holder.name.elsewhere) + "\n";
    text += "doing=" + Clean(holder.doing) + "\n";
    if (holder.holdsPort) text += "port=held\n";
    // The empty line ends the record; the parser stops there and does not read the padding.
    text += "\n";
    // Padded to its whole size with line ends.
    text.resize(std::max(text.size(), kRunRecordSize), '\n');
    return text;
}

// Keys may come in any order, unknown ones are skipped and a repeated one keeps its last value.
// "program" and "port" may be missing. The caller sets holder.here, which the text does not carry.
std::optional<DeckHolder> ParseRunRecord(const std::string& whole) {
    std::string_view text(whole);
    if (text.size() > kRunRecordSize) text = text.substr(0, kRunRecordSize);
    if (text.substr(0, kRecordHead.size()) != kRecordHead) return std::nullopt;
    text.remove_prefix(kRecordHead.size());
    DeckHolder holder;
    bool process = false, here = false, elsewhere = false, doing = false;
    for (;;) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // torn
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.empty()) break;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "process") {
            const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), holder.process);
            // The whole value must be a number: "12x" stops at the 'x' and is refused, as are an
            // empty value and one out of range.
            if (error != std::errc{} || last != value.data() + value.size()) return std::nullopt;
            process = true;
        } else if (key == "program") {
            holder.name.program = Clean(value);
        } else if (key == "here") {
            holder.name.here = Clean(value);
            here = true;
        } else if (key == "elsewhere") {
            holder.name.elsewhere = Clean(value);
            elsewhere = true;
        } else if (key == "doing") {
            holder.doing = Clean(value);
            doing = true;
        } else if (key == "port") {
            holder.holdsPort = value == "held";
        }
    }
    // Words() names a holder in another process by "elsewhere", so an empty one would leave the
    // message without a subject.
    if (!process || !here || !elsewhere || !doing || holder.name.elsewhere.empty()) return std::nullopt;
    return holder;
}

std::string RunClaim::RefusalMessage() const {
    // Set only when the record could not be taken; a claim refused because of another holder
    // leaves it empty.
    if (!problem_.empty()) {
        // A path may hold a line break.
        std::string problem = problem_;
        for (char& c : problem)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        return "Cannot keep the record of the run on the deck: " + problem + ". Nothing was sent.";
    }
    return holder_.BusyMessage();
}

// The source is left with id 0, so its Release does nothing and the deck stays with the new claim.
RunClaim::RunClaim(RunClaim&& other) noexcept
    : id_(std::exchange(other.id_, 0)), holder_(std::move(other.holder_)), problem_(std::move(other.problem_)) {}

RunClaim& RunClaim::operator=(RunClaim&& other) noexcept {
    if (this != &other) {
        Release();
        id_ = std::exchange(other.id_, 0);
        holder_ = std::move(other.holder_);
        problem_ = std::move(other.problem_);
    }
    return *this;
}

RunClaim ClaimDeck(const RunName& name, const std::string& doing, bool holdsPort) {
    Registry& r = TheRegistry();
    RunClaim claim;
    {
        std::lock_guard lock(r.mutex);
        // A second run in this process is refused here, before the shared record is tried.
        if (r.holderId != 0) {
            claim.holder_ = r.holder;
            claim.holder_.here = true;
            return claim;
        }
        std::unique_ptr<RecordHold> hold;
        std::string text;
        RecordTake take = TakeRunRecord(hold, text);
        // A holder that has just taken the lock may not have written its
        // record yet, or one may be looking at the lock: a few more tries.
        for (int retry = 0; retry < 3 && take == RecordTake::Held && !ParseRunRecord(text); ++retry)
            take = TakeRunRecord(hold, text);
        if (take == RecordTake::Held) {
            claim.holder_ = ParseRunRecord(text).value_or(UnknownHolder());
            claim.holder_.here = false;
            return claim;
        }
        // A run that no other program could see would go unfenced.
        if (take == RecordTake::Unavailable) {
            // For an unavailable record, the text holds the reason instead of a record.
            claim.problem_ = text.empty() ? "cannot be made" : text;
            return claim;
        }
        r.holderId = claim.id_ = r.nextId++;
        // Stored cleaned, so that this process and the others show the same words and Describe can
        // compare like with like.
        r.holder = DeckHolder{{Clean(name.here), Clean(name.elsewhere), Clean(name.program)}, Clean(doing),
                              ThisProcess(), true, holdsPort};
        r.hold = std::move(hold);
        if (r.hold) r.hold->Write(RunRecordText(r.holder));
        claim.holder_ = r.holder;
    }
    // TellWatchers takes the same mutex, which is not recursive, so the lock's scope must have
    // ended. The caller does not have the claim yet while the watchers run.
    TellWatchers();
    return claim;
}

void RunClaim::Describe(const std::string& doing) {
    if (!id_) return;
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        if (r.holderId != id_) return;
        const std::string cleaned = Clean(doing);
        // Unchanged words neither rewrite the record nor call the watchers.
        if (r.holder.doing == cleaned) return;
        r.holder.doing = cleaned;
        if (r.hold) r.hold->Write(RunRecordText(r.holder));
        holder_ = r.holder;
    }
    TellWatchers();
}

void RunClaim::Release() {
    if (!id_) return;
    Registry& r = TheRegistry();
    std::unique_ptr<RecordHold> hold;
    {
        std::lock_guard lock(r.mutex);
        if (r.holderId == id_) {
            r.holderId = 0;
            hold = std::move(r.hold);
        }
        id_ = 0;
    }
    // Must come before the watchers are told: one may claim the deck at once, and would find the
    // record still held.
    hold.reset();  // the record emptied and its lock let go
    TellWatchers();
}

std::optional<DeckHolder> DeckHolderHere() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (r.holderId == 0) return std::nullopt;
    return r.holder;
}

std::optional<DeckHolder> DeckHolderNow() {
    // This process's own run is answered from the registry, without looking at the record.
    if (auto here = DeckHolderHere()) return here;
    std::string text;
    if (!RunRecordHeld(text)) return std::nullopt;
    DeckHolder holder = ParseRunRecord(text).value_or(UnknownHolder());
    holder.here = false;
    return holder;
}

void DeckTurn::Watch() {
    if (watch_) return;
    watch_ = std::make_unique<DeckWatch>([this] { Update(); });
    // The deck may already be held when watching starts, and no change would tell of it.
    Update();
}

RunClaim& DeckTurn::Claim(const RunName& name, const std::string& doing) {
    // The claim's own news is not another run's.
    claiming_ = true;
    // ClaimDeck calls the watchers before claim_ is assigned; without claiming_, Update would take
    // this turn's own run for another's.
    claim_ = ClaimDeck(name, doing);
    claiming_ = false;
    return claim_;
}

void DeckTurn::Update() {
    const auto holder = DeckHolderHere();
    std::string busy = holder && !claiming_ && !claim_ ? holder->Words() : std::string();
    // Watchers are also called for changes that leave these words as they were; changed_ runs only
    // when they differ.
    if (busy == busy_) return;
    busy_ = std::move(busy);
    if (changed_) changed_();
}

DeckWatch::DeckWatch(std::function<void()> changed) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    id_ = r.nextId++;
    r.watchers.emplace_back(id_, std::move(changed));
}

DeckWatch::~DeckWatch() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Taking the entry out also stops a round already under way, since TellWatchers looks each id
    // up again before its call.
    std::erase_if(r.watchers, [this](const auto& watcher) { return watcher.first == id_; });
}

}  // namespace corvina::runtime
