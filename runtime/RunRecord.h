#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One run at a time on the deck, across every program of the user. A run (a
// recording, a titling, a text, several codes from the command line or a
// LIRC client) claims the deck for as long as it sends; while it holds it no
// other run starts, in this program or another. Single codes need no claim:
// they go out between a run's codes, as a stop or a volume key must.
//
// Across programs the claim is a record in the user's runtime folder, beside
// the record of the last line, held by a lock on it: a holder that crashes
// leaves the lock behind with its process, so a stale record holds nothing.
// A record that cannot be made or replaced (no folder to trust, a folder in
// its place) refuses the run: a run that no other program could see would
// go unfenced.
namespace corvina::runtime {

// How a run names its part: `here` in the words of the same program ("The
// recorder"), `elsewhere` in those of another ("Corvina's recorder").
struct RunName {
    std::string here;
    std::string elsewhere;
    std::string program;  // the program's own name: "corvina", "corvina-send"

    // A part of the tray program: Part("recorder") is "The recorder" here,
    // "Corvina's recorder" elsewhere.
    static RunName Part(const std::string& part);
    // A program of its own: "corvina-send" both here and elsewhere.
    static RunName Program(const std::string& program);
};

// The run that holds the deck.
struct DeckHolder {
    RunName name;
    std::string doing;     // what it does now: "is recording track 3"
    std::int64_t process = 0;
    bool here = false;     // in this process
    // It holds the port for as long as it holds the deck (a held key): a
    // single code from elsewhere is refused at once, since waiting for the
    // port is in vain.
    bool holdsPort = false;

    // "The recorder is recording track 3" here, "Corvina's recorder is
    // recording track 3" from another program.
    std::string Words() const;
    // "The deck is busy: Corvina's recorder is recording track 3. Nothing
    // was sent." ("the recorder" here).
    std::string BusyMessage() const;
};

// A claim on the deck, held until released or destroyed (move only). When
// the claim was refused it holds nothing and holder() says who holds it.
class RunClaim {
public:
    RunClaim() = default;
    ~RunClaim() { Release(); }
    RunClaim(RunClaim&& other) noexcept;
    RunClaim& operator=(RunClaim&& other) noexcept;
    RunClaim(const RunClaim&) = delete;
    RunClaim& operator=(const RunClaim&) = delete;

    bool held() const { return id_ != 0; }
    explicit operator bool() const { return held(); }
    // Who held the deck when the claim was refused.
    const DeckHolder& holder() const { return holder_; }
    // Why the claim was refused when no holder refused it: the record that
    // fences runs off from each other could not be made or replaced (its
    // path and the reason). Empty otherwise.
    const std::string& problem() const { return problem_; }
    // What a refused claim says to the user: "The deck is busy: ...", or
    // that the record cannot be kept; ends with "Nothing was sent."
    std::string RefusalMessage() const;

    // What the run does now, as the run goes on ("is titling track 4").
    void Describe(const std::string& doing);
    // The deck is free again; nothing when nothing is held.
    void Release();

private:
    friend RunClaim ClaimDeck(const RunName& name, const std::string& doing, bool holdsPort);
    std::uint64_t id_ = 0;
    DeckHolder holder_;
    std::string problem_;
};

// Claims the deck for a run, or is refused when another run holds it.
// holdsPort: the run keeps the port all along (see DeckHolder).
RunClaim ClaimDeck(const RunName& name, const std::string& doing, bool holdsPort = false);

// The run that holds the deck now, in this program or another; nothing when
// it is free.
std::optional<DeckHolder> DeckHolderNow();

// Told whenever a run of this process claims the deck, says what it does, or
// releases it: the windows of the tray program enable and disable their Go!
// by it. Called on the thread that made the change, after the change; stops
// when destroyed.
class DeckWatch {
public:
    explicit DeckWatch(std::function<void()> changed);
    ~DeckWatch();
    DeckWatch(const DeckWatch&) = delete;
    DeckWatch& operator=(const DeckWatch&) = delete;

private:
    std::uint64_t id_;
};

// The run of this process that holds the deck, if any.
std::optional<DeckHolder> DeckHolderHere();

// A window's runs and the deck: the claim of its own run, and, while
// another run of the program holds the deck, that run's words, so that the
// window disables its Go! and says why.
class DeckTurn {
public:
    // changed: Busy() has changed; told only once Watch() was called.
    explicit DeckTurn(std::function<void()> changed) : changed_(std::move(changed)) {}
    // Follows the program's runs from now on (once the window is made).
    void Watch();
    // Claims the deck for the window's run; see RunClaim for a refusal.
    RunClaim& Claim(const RunName& name, const std::string& doing);
    RunClaim& claim() { return claim_; }
    // "The recorder is recording track 3" while another run of the program
    // holds the deck; empty while none does or the window's own run holds it.
    const std::string& Busy() const { return busy_; }

private:
    void Update();

    std::function<void()> changed_;
    RunClaim claim_;
    bool claiming_ = false;
    std::string busy_;
    std::unique_ptr<DeckWatch> watch_;
};

// The record's text and its reading, for the platforms' files (and tests).
// Every field is kept to printable ASCII and bounded, so that no other
// program's record puts a line break or a control character into a
// message, a log line or a LIRC reply.
std::string RunRecordText(const DeckHolder& holder);
std::optional<DeckHolder> ParseRunRecord(const std::string& text);
// The record's size on disk: written whole every time, so that no reader
// sees the tail of an older, longer one.
inline constexpr std::size_t kRunRecordSize = 1024;

}  // namespace corvina::runtime
