#pragma once

#include "deck/SendQueue.h"
#include "deck/posix/WakePipe.h"
#include "ir/CodeSender.h"
#include "lircd/LircProtocol.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace corvina::lircd {

// Sends one code at a time, on the server's sending thread only.
using CodeSender = ir::CodeSender;

// Serves lircd's clients on listening sockets. One thread polls every socket
// and answers what needs no port at once; sends wait in the deck's send
// queue, in the order they arrived, for its thread that sends them one after
// the other with their pacing. So a client that is slow, silent or gone holds up no
// other, and a line that drains never stops the answers.
class LircServer {
public:
    LircServer(CodeSender& sender, std::ostream& log, std::string version,
               double maxRepeatSeconds = kMaxRepeatSeconds, double requestSeconds = kRequestSeconds);
    ~LircServer();
    LircServer(const LircServer&) = delete;
    LircServer& operator=(const LircServer&) = delete;

    // A listening socket, nonblocking; the server closes it at the end.
    // Unix sockets take clients of this user only, unless every user is
    // served.
    void AddListener(int fd, bool unixSocket);
    // Unix sockets take clients of every user: the socket's own rights
    // decide who reaches it (the system service's, a group's).
    void ServeEveryUser() { everyUser_ = true; }
    // Serves until Stop(); then ends the sending after the code under way
    // and answers every client that still waits for its codes with
    // kStoppingMessage.
    void Run();
    // Safe from a signal handler.
    void Stop();
    // SIGTERM and SIGINT stop the server from now on.
    void CatchStopSignals() const { wake_.CatchStopSignals(kStopByte); }

    // Clients at once on the Unix sockets, and as many again on TCP: the
    // loopback port's clients (any local user's) never take the places of
    // the user's own. A client over the number lets go of the one idle
    // longest.
    static constexpr std::size_t kMaxClients = 128;
    // A request line begun must end within this, or the client is dropped.
    static constexpr double kRequestSeconds = 10.0;
    static constexpr const char* kStoppingMessage = "corvina-lircd is stopping";
    // Replies that a client leaves unread beyond this get it dropped.
    static constexpr std::size_t kMaxUnread = 64 * 1024;
    // Requests read ahead while the client waits for a send's reply.
    static constexpr std::size_t kMaxReadAhead = 4096;

private:
    using Clock = std::chrono::steady_clock;
    struct Client {
        int fd = -1;
        int id = 0;
        bool local = false;  // on a Unix socket
        std::string in, out;
        bool waiting = false;  // for the reply of a send
        bool ended = false;    // the client will send nothing more
        bool closing = false;  // close once out has gone
        std::uint64_t lastActive = 0;  // its last request bytes or reply, as a count of activity_
        std::optional<Clock::time_point> lineBegun;  // the start of a request line not yet ended
    };
    // What the server keeps of a send while the queue has it.
    struct Job {
        int client = 0;
        std::string echo;
        std::vector<Key> keys;
        std::size_t codes = 0;
        bool repeat = false;
    };
    static constexpr char kStopByte = 's';

    void Accept(int listener, bool unixSocket);
    // Lets go of the client of that kind idle longest, if one is not
    // waiting for its codes; false when there is none.
    bool MakeRoom(bool local);
    // Why a send or a held key may not start now (the server stops, a key
    // is held); nothing when it may.
    std::optional<Reply> Refusal(const Request& request) const;
    // The codes of a client that has gone: those queued are taken off, the
    // request under way ends after its code under way.
    void DropCodes(int clientId);
    void DropOverdueLines(Clock::time_point now);
    int PollTimeout(Clock::time_point now) const;
    void AnswerTheRestStopping(const std::vector<std::pair<int, deck::SendJob>>& unsent);
    void Read(Client& client);
    void Write(Client& client);
    void ServeInput(Client& client);
    void Serve(Client& client, std::string_view line);
    void Answer(Client& client, std::string_view echo, const Reply& reply);
    void Answer(int clientId, std::string_view echo, const Reply& reply);
    void Drop(Client& client, const std::string& why);
    void HandleReports();
    void Log(int clientId, std::string_view echo, const Reply& reply);

    std::ostream& log_;
    std::string version_;
    double maxRepeatSeconds_;
    double requestSeconds_;
    std::vector<std::pair<int, bool>> listeners_;
    bool everyUser_ = false;
    std::map<int, Client> clients_;  // by id
    std::uint64_t activity_ = 0;
    int nextClient_ = 1;
    std::map<int, Job> jobs_;  // by the queue's id, while it has them
    // The queue's reports and Stop wake the poll.
    deck::WakePipe wake_;
    std::atomic<bool> stopping_{false};

    // The one repeat there may be, queued or under way, and the clients
    // whose SEND_STOP waits for its end.
    struct Repeat {
        int job = 0;
        Key key;
        std::vector<std::pair<int, std::string>> stoppers;
    };
    std::optional<Repeat> repeat_;
    deck::SendQueue queue_;
};

}  // namespace corvina::lircd
