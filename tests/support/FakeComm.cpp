#include "tests/support/FakeComm.h"

#include <algorithm>

namespace corvina::testing {

serial::Handle FakeComm::Open(const std::string& name) {
    ++openAttempts;
    openedNames.push_back(name);
    if (!portPresent || openHandle != 0) return serial::kInvalidHandle;
    if (failOpens > 0) {
        --failOpens;
        return serial::kInvalidHandle;
    }
    openHandle = nextHandle_++;
    state_ = initialState;
    return openHandle;
}

bool FakeComm::SetTimeouts(serial::Handle port, const serial::CommTimeouts& timeouts) {
    if (port != openHandle || port == 0) return false;
    timeoutsSet.push_back(timeouts);
    return true;
}

bool FakeComm::GetState(serial::Handle port, serial::CommState& state) {
    if (port != openHandle || port == 0) return false;
    state = state_;
    return true;
}

bool FakeComm::SetState(serial::Handle port, const serial::CommState& state) {
    if (port != openHandle || port == 0 || refuseState) return false;
    statesSet.push_back(state);
    state_ = state;
    return true;
}

bool FakeComm::Write(serial::Handle port, const char* data, std::uint32_t size, std::uint32_t& written) {
    written = 0;
    if (port != openHandle || port == 0) return false;
    written = size - std::min<std::uint32_t>(size, static_cast<std::uint32_t>(shortBy));
    Written w{std::string(data, written), clock_ ? clock_->Now() : 0, 0};
    if (clock_ && state_.BaudRate) clock_->Advance(size * 10.0 / state_.BaudRate);
    w.end = clock_ ? clock_->Now() : 0;
    writes.push_back(std::move(w));
    return true;
}

bool FakeComm::Read(serial::Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) {
    read = 0;
    if (port != openHandle || port == 0) return false;
    read = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(incoming.size()));
    std::copy_n(incoming.begin(), read, buffer);
    incoming.erase(0, read);
    return true;
}

bool FakeComm::GetModemStatus(serial::Handle port, std::uint32_t& status) {
    if (port != openHandle || port == 0) return false;
    status = modemStatus;
    return true;
}

bool FakeComm::Close(serial::Handle port) {
    if (port != openHandle || port == 0) return false;
    ++closes;
    openHandle = 0;
    return true;
}

}  // namespace corvina::testing

#include "tests/support/LineDecoder.h"

namespace corvina::testing {

std::vector<std::int64_t> SentCodes(const FakeComm& comm) {
    std::vector<std::int64_t> codes;
    for (const auto& w : comm.writes) codes.push_back(DecodeLine(w.bytes).codeValue);
    return codes;
}

}  // namespace corvina::testing
