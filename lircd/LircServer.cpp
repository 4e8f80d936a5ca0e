/*
 * Serves lircd's clients from one poll loop, while a queue with its own thread does the sending.
 * Bytes go from Read through ServeInput to Serve, which answers at once or queues a job and marks
 * the client waiting. The queue's report later wakes the loop, and HandleReports answers by client
 * id and then serves what that client sent meanwhile. While Run is going, clients, jobs and the
 * repeat are touched by its thread alone and need no lock. Clients are erased only at the end of a
 * turn, so references held deeper in the calls stay valid.
 */
#include "lircd/LircServer.h"

#include "desktop/PeerUser.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvina::lircd {

// The callback posts to wake_, which is why wake_ must be declared before queue_: members are
// built in that order and destroyed in reverse, so the pipe is there for as long as the queue may
// call back.
LircServer::LircServer(CodeSender& sender, std::ostream& log, std::string version, double maxRepeatSeconds,
                       double requestSeconds)
    : log_(log),
      version_(std::move(version)),
      maxRepeatSeconds_(maxRepeatSeconds),
      requestSeconds_(requestSeconds),
      queue_(sender, [this] { wake_.Post('r'); }, nullptr, maxRepeatSeconds) {}

LircServer::~LircServer() {
    queue_.Finish();
    for (auto& [id, client] : clients_) ::close(client.fd);
    for (const auto& [fd, unixSocket] : listeners_) ::close(fd);
}

void LircServer::AddListener(int fd, bool unixSocket) { listeners_.emplace_back(fd, unixSocket); }

void LircServer::Stop() {
    stopping_ = true;
    queue_.Stop();
    wake_.Post(kStopByte);
}

void LircServer::Run() {
    std::vector<pollfd> fds;
    std::vector<int> owners;  // client id per entry of fds, after the listeners
    while (!stopping_) {
        // The order of fds is relied on below: the wake pipe at 0, then the listeners, then the
        // clients in the order of owners. With 2 listeners, owners[0] belongs to fds[3].
        fds.clear();
        owners.clear();
        fds.push_back({wake_.ReadEnd(), POLLIN, 0});
        // Always taken: a client over the number makes room for itself.
        for (const auto& [fd, unixSocket] : listeners_) fds.push_back({fd, POLLIN, 0});
        for (auto& [id, client] : clients_) {
            short events = 0;
            if (!client.ended && !client.closing && client.in.size() < kMaxReadAhead) events |= POLLIN;
            if (!client.out.empty()) events |= POLLOUT;
            // With nothing wanted of it, a client is still watched for its
            // hang-up while it waits for its codes: then they are dropped.
            const bool watched = events || (client.waiting && !client.closing);
            // poll skips a negative fd, so an unwatched client keeps its place and the entries
            // still line up with owners.
            fds.push_back({watched && client.fd >= 0 ? client.fd : -1, events, 0});
            owners.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), PollTimeout(Clock::now())) < 0) {
            if (errno == EINTR) continue;
            log_ << "corvina-lircd: poll: " << std::strerror(errno) << std::endl;
            break;
        }
        if (fds[0].revents) {
            // A signal's byte stops the server as Stop does.
            if (wake_.Drain().find(kStopByte) != std::string::npos) Stop();
            HandleReports();
        }
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            if (fds[1 + i].revents & POLLIN) Accept(listeners_[i].first, listeners_[i].second);
        for (std::size_t i = 0; i < owners.size(); ++i) {
            const short revents = fds[1 + listeners_.size() + i].revents;
            auto it = clients_.find(owners[i]);
            if (!revents || it == clients_.end()) continue;
            Client& client = it->second;
            // A client dropped earlier in this turn, for instance by Accept making room, is still
            // in the map. Its closing flag and empty buffers make Read and Write leave the socket
            // alone.
            if (revents & (POLLIN | POLLHUP | POLLERR)) Read(client);
            // A hang-up with replies still to go ends in the write's error.
            if (revents & (POLLOUT | POLLHUP | POLLERR)) Write(client);
            // A client that merely ended its own sending is marked ended by Read and still gets
            // its reply. A hang-up means that nobody is left to read it, so its codes are dropped.
            if ((revents & (POLLHUP | POLLERR)) && client.waiting && client.fd >= 0)
                Drop(client, "gone before its reply");
        }
        DropOverdueLines(Clock::now());
        // Clients that are done with: gone, or ended with nothing left to say.
        for (auto it = clients_.begin(); it != clients_.end();) {
            Client& client = it->second;
            const bool finished = (client.closing || (client.ended && !client.waiting)) && client.out.empty();
            if (client.fd < 0 || finished) {
                if (client.fd >= 0) ::close(client.fd);
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    AnswerTheRestStopping(queue_.Finish());
}

void LircServer::AnswerTheRestStopping(const std::vector<std::pair<int, deck::SendJob>>& unsent) {
    // What the sending thread did last: the request under way, cut short,
    // and the end of a repeat.
    HandleReports();
    for (const auto& [id, sent] : unsent) {
        const auto it = jobs_.find(id);
        if (it == jobs_.end()) continue;
        // Taken out of jobs_ before any answer, because Answer by id goes on to serve the client's
        // next lines, and Serve may change jobs_ and repeat_.
        const Job job = std::move(it->second);
        jobs_.erase(it);
        if (job.repeat && repeat_ && repeat_->job == id) {
            // It never started; its stops are done all the same.
            const auto stoppers = std::move(repeat_->stoppers);
            repeat_.reset();
            for (const auto& [stopper, echo] : stoppers) Answer(stopper, echo, Reply{});
        }
        Answer(job.client, job.echo, Reply{false, {kStoppingMessage}});
    }
    // The replies are short: they fit the sockets' buffers as they are.
    for (auto& [id, client] : clients_) Write(client);
}

int LircServer::PollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> first;
    for (const auto& [id, client] : clients_)
        if (client.lineBegun && !client.waiting && client.fd >= 0 && (!first || *client.lineBegun < *first))
            first = client.lineBegun;
    // With -1 poll waits without limit, which is right while no line is half read: everything else
    // that needs the loop arrives on a descriptor.
    if (!first) return -1;
    const auto due = *first + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(requestSeconds_));
    if (due <= now) return 0;
    // Rounded up, so that the poll does not wake just before it is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
}

void LircServer::DropOverdueLines(Clock::time_point now) {
    for (auto& [id, client] : clients_) {
        // The same clients are passed over as in PollTimeout. One counted there but skipped here
        // would stay overdue, hold the timeout at 0 and keep the loop spinning.
        if (!client.lineBegun || client.waiting || client.fd < 0) continue;
        if (std::chrono::duration<double>(now - *client.lineBegun).count() < requestSeconds_) continue;
        char bound[32];
        std::snprintf(bound, sizeof bound, "%g", requestSeconds_);
        Drop(client, std::string("dropped: its request did not end within ") + bound + " s: \"" +
                         Printable(client.in.substr(0, kMaxRequestBytes)) + "\"");
    }
}

// lastActive is a running count, not a time, so the lowest value marks the client idle longest.
// Waiting clients are spared because letting one go would drop its codes.
bool LircServer::MakeRoom(bool local) {
    Client* idlest = nullptr;
    for (auto& [id, client] : clients_)
        if (client.fd >= 0 && client.local == local && !client.waiting &&
            (!idlest || client.lastActive < idlest->lastActive))
            idlest = &client;
    if (!idlest) return false;
    Drop(*idlest, "let go to make room for a new client: it was idle longest");
    return true;
}

void LircServer::Accept(int listener, bool unixSocket) {
    // The clients waiting, a bounded number a turn so that those already
    // here are served in between.
    for (int turn = 0; turn < 64; ++turn) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                log_ << "corvina-lircd: cannot take a client: " << std::strerror(errno) << std::endl;
            return;
        }
        // Ids count upwards, unlike descriptors, which the system hands out again, so a late
        // report for a client that has gone does not reach a new one with the same fd.
        const int id = nextClient_++;
        if (unixSocket && !everyUser_ && !desktop::PeerIsThisUser(fd)) {
            log_ << "corvina-lircd: client " << id << ": refused: another user's program" << std::endl;
            ::close(fd);
            continue;
        }
        std::size_t ofKind = 0;
        // Dropped clients stay in the map with fd -1 until the turn ends and are not counted. With
        // 128 live ones, MakeRoom lets one go and the newcomer brings the number back to 128.
        for (const auto& [other, client] : clients_) ofKind += client.fd >= 0 && client.local == unixSocket;
        if (ofKind >= kMaxClients && !MakeRoom(unixSocket)) {
            log_ << "corvina-lircd: client " << id << ": refused: " << kMaxClients
                 << " clients wait for their codes already" << std::endl;
            ::close(fd);
            continue;
        }
        Client client;
        client.fd = fd;
        client.id = id;
        client.local = unixSocket;
        client.lastActive = ++activity_;
        clients_.emplace(id, std::move(client));
    }
}

void LircServer::Read(Client& client) {
    char buffer[4096];
    for (;;) {
        if (client.ended || client.closing || client.in.size() >= kMaxReadAhead) break;
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            const std::string_view got(buffer, static_cast<std::size_t>(n));
            client.in.append(got);
            client.lastActive = ++activity_;
            // The line under way began here, or before if this ends none.
            if (const std::size_t end = got.rfind('\n'); end != std::string_view::npos)
                client.lineBegun.reset();
            // When one read brings LIST, a line feed and VER, the line feed clears the old start
            // and VER sets a new one. A client that sends byte by byte keeps its first start, so
            // it cannot stretch the time its line may take.
            if (!client.lineBegun && client.in.back() != '\n') client.lineBegun = Clock::now();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        client.ended = true;
        break;
    }
    ServeInput(client);
}

void LircServer::ServeInput(Client& client) {
    // A queued send sets waiting and ends the loop, so a client's requests are answered in order:
    // its next lines stay in the buffer until Answer by id calls back here.
    while (!client.waiting && !client.closing) {
        const std::size_t end = client.in.find('\n');
        // An unfinished line is measured too, so a client that never sends a line feed is turned
        // away once 257 bytes are held.
        const std::size_t length = end == std::string::npos ? client.in.size() : end;
        if (length > kMaxRequestBytes) {
            // Echo what fits, so that the client still sees which request it was.
            const std::string echo = client.in.substr(0, kMaxRequestBytes);
            client.in.clear();
            client.lineBegun.reset();
            Answer(client, echo,
                   Reply{false, {"request longer than " + std::to_string(kMaxRequestBytes) + " bytes; closing"}});
            client.closing = true;
            return;
        }
        if (end == std::string::npos) break;
        // Copied because the erase below and a Drop inside Serve both change client.in, while
        // Serve works on a view of the line.
        const std::string line = client.in.substr(0, end);
        client.in.erase(0, end + 1);
        Serve(client, line);
    }
    if (client.ended && !client.waiting && !client.in.empty()) {
        log_ << "corvina-lircd: client " << client.id << ": left with half a request: \"" << Printable(client.in)
             << "\"" << std::endl;
        client.in.clear();
        client.lineBegun.reset();
    }
}

std::optional<Reply> LircServer::Refusal([[maybe_unused]] const Request& request) const {
    if (stopping_) return Reply{false, {kStoppingMessage}};
    // repeat_ is set as soon as a repeat is queued and cleared when it ends, so sends are refused
    // even before its first code. SEND_STOP does not come through here and can still end it.
    if (repeat_) {
        const std::string& key = repeat_->key.name;
        return Reply{false, {"cannot send while " + key + " repeats; SEND_STOP corvina " + key + " ends it"}};
    }
    return std::nullopt;
}

void LircServer::Serve(Client& client, std::string_view rawLine) {
    std::string_view line = rawLine;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Request request = ParseRequest(line, version_);
    const bool sends = request.kind == Request::Kind::SendOnce || request.kind == Request::Kind::SendStart;
    if (sends) {
        if (auto refusal = Refusal(request)) {
            request.kind = Request::Kind::Answer;
            request.reply = std::move(*refusal);
        }
    }
    switch (request.kind) {
    case Request::Kind::Answer:
        Answer(client, line, request.reply);
        return;
    case Request::Kind::SendStop:
        // Keys are compared by code, so another name for the same code stops the repeat too, and
        // the client that stops it need not be the one that started it.
        if (!repeat_ || repeat_->key.code != request.keys[0].code) {
            Answer(client, line, Reply{false, {request.keys[0].name + " is not repeating"}});
            return;
        }
        // The reply waits for the repeat's end, so that nothing goes out after it.
        repeat_->stoppers.emplace_back(client.id, std::string(line));
        queue_.StopHold();
        client.waiting = true;
        return;
    case Request::Kind::SendOnce:
    case Request::Kind::SendStart: {
        Job job{client.id, std::string(line), request.keys, 0, request.kind == Request::Kind::SendStart};
        deck::SendJob sent;
        sent.owner = client.id;
        sent.hold = job.repeat;
        // Each key's codes stay together: keys A and B with a count of 2 give A A B B. A held key
        // goes in once, whatever the count.
        for (const Key& key : job.keys)
            for (int n = 0; n < (job.repeat ? 1 : request.count); ++n) sent.codes.push_back(key.code);
        job.codes = sent.codes.size();
        if (job.repeat || job.codes > 1) {
            // A run: refused while another program's run holds the deck.
            std::string refusal;
            sent.claim = queue_.ShareClaim(
                "corvina-lircd",
                job.repeat ? "is repeating " + job.keys[0].name : "is sending " + std::to_string(job.codes) + " codes",
                job.repeat, refusal);
            if (!sent.claim) {
                Answer(client, line, Reply{false, {refusal}});
                return;
            }
        }
        const Key first = job.keys[0];
        const bool repeat = job.repeat;
        const int id = queue_.Add(std::move(sent));
        // The queue's thread may have begun the job by now, but its reports are taken up only by
        // HandleReports on this thread, so the entry is in place before it is looked up.
        jobs_.emplace(id, std::move(job));
        if (repeat) repeat_ = Repeat{id, first, {}};
        client.waiting = true;
        return;
    }
    }
}

void LircServer::DropCodes(int clientId) {
    // A repeat outlives its client, as irsend leaves once it has started;
    // the request under way ends after its code under way, and its report
    // says how far it got.
    for (const auto& [id, sent] : queue_.CancelOwner(clientId)) {
        const auto it = jobs_.find(id);
        if (it == jobs_.end()) continue;
        Log(clientId, it->second.echo,
            Reply{false, {"gone before its codes went out: 0 of " + std::to_string(sent.codes.size()) +
                          " sent, the rest dropped"}});
        jobs_.erase(it);
    }
}

void LircServer::HandleReports() {
    for (const deck::SendReport& report : queue_.TakeReports()) {
        const auto it = jobs_.find(report.job);
        if (it == jobs_.end()) continue;
        // Copied: an answer serves the client's next requests, which queue more.
        const Job job = it->second;
        // A Started report answers SEND_START but does not end the job: HoldEnded still needs its
        // client and key, so the entry stays until then.
        if (report.what != deck::SendReport::What::Started) jobs_.erase(it);
        Reply reply{!report.outcome.IsFailed(), report.outcome.Lines()};
        switch (report.what) {
        case deck::SendReport::What::Done:
            if (report.cut && !report.ending)
                reply = Reply{false, {"gone before its codes went out: " + std::to_string(report.sent) + " of " +
                                      std::to_string(job.codes) + " sent, the rest dropped"}};
            if (report.cut && report.ending) reply = Reply{false, {kStoppingMessage}};
            Answer(job.client, job.echo, reply);
            break;
        case deck::SendReport::What::Started:
            if (report.ending && report.sent == 0 && reply.success) reply = Reply{false, {kStoppingMessage}};
            Answer(job.client, job.echo, reply);
            break;
        case deck::SendReport::What::HoldEnded: {
            char bound[32];
            std::snprintf(bound, sizeof bound, "%g", maxRepeatSeconds_);
            // The later tests win: a failure overrides both other reasons, and a time limit that
            // was reached is named as such even while the server stops.
            std::string how = report.timedOut ? std::string("timed out after ") + bound + " s" : "stopped";
            if (report.ending && !report.timedOut) how = "stopped as corvina-lircd stops";
            if (report.outcome.IsFailed()) how = "stopped by a failure";
            log_ << "corvina-lircd: client " << job.client << ": repeat of " << job.keys[0].name << " " << how << ", "
                 << report.sent << (report.sent == 1 ? " frame" : " frames") << " sent" << std::endl;
            if (repeat_ && repeat_->job == report.job) {
                // Taken out before they are answered: an answer serves the
                // client's next requests, which may stop or start again.
                const auto stoppers = std::move(repeat_->stoppers);
                repeat_.reset();
                for (const auto& [stopper, echo] : stoppers) Answer(stopper, echo, Reply{});
            }
            break;
        }
        }
    }
}

void LircServer::Answer(int clientId, std::string_view echo, const Reply& reply) {
    const auto it = clients_.find(clientId);
    if (it == clients_.end()) {
        // The client has gone; what became of its request is still logged.
        Log(clientId, echo, reply);
        return;
    }
    Client& client = it->second;
    // Cleared before the reply is written: should that write drop the client, Drop would otherwise
    // go on to cancel codes for a request already answered. ServeInput also needs it false to go
    // on.
    client.waiting = false;
    // Its next line's time counts from here: it was read ahead while it waited.
    if (client.lineBegun) client.lineBegun = Clock::now();
    Answer(client, echo, reply);
    ServeInput(client);
}

void LircServer::Answer(Client& client, std::string_view echo, const Reply& reply) {
    Log(client.id, echo, reply);
    if (client.fd < 0) return;
    client.lastActive = ++activity_;
    client.out += FormatReply(echo, reply);
    Write(client);
    if (client.fd >= 0 && client.out.size() > kMaxUnread) Drop(client, "dropped: it does not read its replies");
}

void LircServer::Write(Client& client) {
    while (!client.out.empty() && client.fd >= 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error, where SIGPIPE would by
        // default end the process. What a short send leaves stays in out, and Run asks for POLLOUT
        // until it has gone.
        const ssize_t n = ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            client.out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            Drop(client, std::string("gone before its reply: ") + std::strerror(errno));
        }
    }
}

void LircServer::Drop(Client& client, const std::string& why) {
    log_ << "corvina-lircd: client " << client.id << ": " << why << std::endl;
    if (client.waiting) DropCodes(client.id);
    ::close(client.fd);
    // The entry stays in clients_ for Run to erase, since callers may hold a reference to it or be
    // walking the map. The -1 keeps that sweep from closing a descriptor the system may have
    // handed out again.
    client.fd = -1;
    client.out.clear();
    client.in.clear();
    client.closing = true;
    client.waiting = false;
}

void LircServer::Log(int clientId, std::string_view echo, const Reply& reply) {
    log_ << "corvina-lircd: client " << clientId << ": \"" << Printable(echo) << "\": "
         << (reply.success ? "SUCCESS" : "ERROR");
    // Data is logged for errors only; otherwise a LIST that succeeds would put every key into the
    // log.
    for (std::size_t i = 0; i < reply.data.size() && !reply.success; ++i)
        log_ << (i == 0 ? ": " : "; ") << Printable(reply.data[i]);
    log_ << std::endl;
}

}  // namespace corvina::lircd
