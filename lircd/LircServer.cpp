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

LircServer::LircServer(CodeSender& sender, std::ostream& log, std::string version, double maxRepeatSeconds)
    : sender_(sender), log_(log), version_(std::move(version)), maxRepeatSeconds_(maxRepeatSeconds) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
}

LircServer::~LircServer() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        stopRepeat_ = true;
    }
    work_.notify_all();
    if (sending_.joinable()) sending_.join();
    for (auto& [id, client] : clients_) ::close(client.fd);
    for (const auto& [fd, unixSocket] : listeners_) ::close(fd);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void LircServer::AddListener(int fd, bool unixSocket) { listeners_.emplace_back(fd, unixSocket); }

void LircServer::Stop() {
    stopping_ = true;
    const char byte = 's';
    [[maybe_unused]] const auto ignored = ::write(wake_[1], &byte, 1);
}

void LircServer::Post(Report report) {
    {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
    }
    const char byte = 'r';
    [[maybe_unused]] const auto ignored = ::write(wake_[1], &byte, 1);
}

void LircServer::SendingThread() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
            if (ending_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Report report{Report::What::Done, job, {}, 0, false};
        if (!job.repeat) {
            for (std::size_t i = 0; i < job.keys.size() && report.failure.empty(); ++i)
                for (int n = 0; n < job.count && report.failure.empty(); ++n) {
                    report.failure = sender_.Send(job.keys[i].code);
                    if (report.failure.empty()) ++report.sent;
                }
            Post(std::move(report));
            continue;
        }
        // A repeat: its reply goes once the first line has left (or failed),
        // the repeat ends at a stop, a failure or its time bound.
        const auto start = Clock::now();
        const auto stopped = [&] {
            std::lock_guard lock(mutex_);
            return stopRepeat_ || ending_;
        };
        bool first = true;
        while (!stopped()) {
            if (std::chrono::duration<double>(Clock::now() - start).count() >= maxRepeatSeconds_) {
                report.timedOut = true;
                break;
            }
            report.failure = sender_.Send(job.keys[0].code);
            if (report.failure.empty()) ++report.sent;
            if (first) {
                Post(Report{Report::What::Started, job, report.failure, report.sent, false});
                first = false;
            }
            if (!report.failure.empty()) break;
        }
        if (first) Post(Report{Report::What::Started, job, {}, 0, false});
        report.what = Report::What::RepeatEnded;
        Post(std::move(report));
    }
}

void LircServer::Run() {
    sending_ = std::thread([this] { SendingThread(); });
    std::vector<pollfd> fds;
    std::vector<int> owners;  // client id per entry of fds, after the listeners
    while (!stopping_) {
        fds.clear();
        owners.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        const bool room = clients_.size() < kMaxClients;
        for (const auto& [fd, unixSocket] : listeners_) fds.push_back({fd, static_cast<short>(room ? POLLIN : 0), 0});
        for (auto& [id, client] : clients_) {
            short events = 0;
            if (!client.ended && !client.closing && client.in.size() < kMaxReadAhead) events |= POLLIN;
            if (!client.out.empty()) events |= POLLOUT;
            // Left out while nothing is wanted of it: a hang-up is reported
            // whatever the events, and would spin the loop until a send ends.
            fds.push_back({events ? client.fd : -1, events, 0});
            owners.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            log_ << "corvina-lircd: poll: " << std::strerror(errno) << std::endl;
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {}
            HandleReports();
        }
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            if (fds[1 + i].revents & POLLIN) Accept(listeners_[i].first, listeners_[i].second);
        for (std::size_t i = 0; i < owners.size(); ++i) {
            const short revents = fds[1 + listeners_.size() + i].revents;
            auto it = clients_.find(owners[i]);
            if (!revents || it == clients_.end()) continue;
            Client& client = it->second;
            if (revents & (POLLIN | POLLHUP | POLLERR)) Read(client);
            // A hang-up with replies still to go ends in the write's error.
            if (revents & (POLLOUT | POLLHUP | POLLERR)) Write(client);
        }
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
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        stopRepeat_ = true;
        jobs_.clear();
    }
    work_.notify_all();
    sending_.join();
}

void LircServer::Accept(int listener, bool unixSocket) {
    // Every client that is waiting, as far as there is room.
    while (clients_.size() < kMaxClients) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                log_ << "corvina-lircd: cannot take a client: " << std::strerror(errno) << std::endl;
            return;
        }
        const int id = nextClient_++;
        if (unixSocket && !desktop::PeerIsThisUser(fd)) {
            log_ << "corvina-lircd: client " << id << ": refused: another user's program" << std::endl;
            ::close(fd);
            continue;
        }
        Client client;
        client.fd = fd;
        client.id = id;
        clients_.emplace(id, std::move(client));
    }
}

void LircServer::Read(Client& client) {
    char buffer[4096];
    for (;;) {
        if (client.ended || client.closing || client.in.size() >= kMaxReadAhead) break;
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            client.in.append(buffer, static_cast<std::size_t>(n));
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
    while (!client.waiting && !client.closing) {
        const std::size_t end = client.in.find('\n');
        const std::size_t length = end == std::string::npos ? client.in.size() : end;
        if (length > kMaxRequestBytes) {
            // Echo what fits, so that the client still sees which request it was.
            const std::string echo = client.in.substr(0, kMaxRequestBytes);
            client.in.clear();
            Answer(client, echo,
                   Reply{false, {"request longer than " + std::to_string(kMaxRequestBytes) + " bytes; closing"}});
            client.closing = true;
            return;
        }
        if (end == std::string::npos) break;
        const std::string line = client.in.substr(0, end);
        client.in.erase(0, end + 1);
        Serve(client, line);
        if (clients_.find(client.id) == clients_.end()) return;
    }
    if (client.ended && !client.waiting && !client.in.empty()) {
        log_ << "corvina-lircd: client " << client.id << ": left with half a request: \"" << Printable(client.in)
             << "\"" << std::endl;
        client.in.clear();
    }
}

void LircServer::Serve(Client& client, std::string_view rawLine) {
    std::string_view line = rawLine;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Request request = ParseRequest(line, version_);
    const bool sends = request.kind == Request::Kind::SendOnce || request.kind == Request::Kind::SendStart;
    if (sends && repeat_) {
        const std::string key = repeat_->key.name;
        request.kind = Request::Kind::Answer;
        request.reply = Reply{false, {"cannot send while " + key + " repeats; SEND_STOP corvina " + key + " ends it"}};
    }
    switch (request.kind) {
    case Request::Kind::Answer:
        Answer(client, line, request.reply);
        return;
    case Request::Kind::SendStop:
        if (!repeat_ || repeat_->key.code != request.keys[0].code) {
            Answer(client, line, Reply{false, {request.keys[0].name + " is not repeating"}});
            return;
        }
        // The reply waits for the repeat's end, so that nothing goes out after it.
        repeat_->stoppers.emplace_back(client.id, std::string(line));
        {
            std::lock_guard lock(mutex_);
            stopRepeat_ = true;
        }
        client.waiting = true;
        return;
    case Request::Kind::SendOnce:
    case Request::Kind::SendStart: {
        Job job;
        job.id = nextJob_++;
        job.client = client.id;
        job.echo = std::string(line);
        job.keys = request.keys;
        job.count = request.count;
        job.repeat = request.kind == Request::Kind::SendStart;
        if (job.repeat || job.keys.size() * static_cast<std::size_t>(job.count) > 1) {
            // A run: refused while another program's run holds the deck.
            job.run = run_.lock();
            if (!job.run) {
                auto claim = runtime::ClaimDeck(
                    runtime::RunName::Program("corvina-lircd"),
                    job.repeat ? "is repeating " + job.keys[0].name
                               : "is sending " + std::to_string(job.keys.size() * job.count) + " codes");
                if (!claim) {
                    Answer(client, line, Reply{false, {claim.holder().BusyMessage()}});
                    return;
                }
                job.run = std::make_shared<runtime::RunClaim>(std::move(claim));
                run_ = job.run;
            }
        }
        if (job.repeat) repeat_ = Repeat{job.id, job.keys[0], {}};
        {
            std::lock_guard lock(mutex_);
            if (job.repeat) stopRepeat_ = false;
            jobs_.push_back(std::move(job));
        }
        work_.notify_one();
        client.waiting = true;
        return;
    }
    }
}

void LircServer::HandleReports() {
    std::deque<Report> reports;
    {
        std::lock_guard lock(mutex_);
        reports.swap(reports_);
    }
    for (Report& report : reports) {
        const Job& job = report.job;
        Reply reply{report.failure.empty(), report.failure};
        switch (report.what) {
        case Report::What::Done:
        case Report::What::Started:
            Answer(job.client, job.echo, reply);
            break;
        case Report::What::RepeatEnded: {
            char bound[32];
            std::snprintf(bound, sizeof bound, "%g", maxRepeatSeconds_);
            std::string how = report.timedOut ? std::string("timed out after ") + bound + " s" : "stopped";
            if (!report.failure.empty()) how = "stopped by a failure";
            log_ << "corvina-lircd: client " << job.client << ": repeat of " << job.keys[0].name << " " << how << ", "
                 << report.sent << (report.sent == 1 ? " code" : " codes") << " sent" << std::endl;
            if (repeat_ && repeat_->job == job.id) {
                for (const auto& [stopper, echo] : repeat_->stoppers) Answer(stopper, echo, Reply{});
                repeat_.reset();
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
    client.waiting = false;
    Answer(client, echo, reply);
    if (clients_.count(clientId)) ServeInput(client);
}

void LircServer::Answer(Client& client, std::string_view echo, const Reply& reply) {
    Log(client.id, echo, reply);
    if (client.fd < 0) return;
    client.out += FormatReply(echo, reply);
    Write(client);
    if (client.fd >= 0 && client.out.size() > kMaxUnread) Drop(client, "dropped: it does not read its replies");
}

void LircServer::Write(Client& client) {
    while (!client.out.empty() && client.fd >= 0) {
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
    ::close(client.fd);
    client.fd = -1;
    client.out.clear();
    client.in.clear();
    client.closing = true;
    client.waiting = false;
}

void LircServer::Log(int clientId, std::string_view echo, const Reply& reply) {
    log_ << "corvina-lircd: client " << clientId << ": \"" << Printable(echo) << "\": "
         << (reply.success ? "SUCCESS" : "ERROR");
    for (std::size_t i = 0; i < reply.data.size() && !reply.success; ++i)
        log_ << (i == 0 ? ": " : "; ") << Printable(reply.data[i]);
    log_ << std::endl;
}

}  // namespace corvina::lircd
