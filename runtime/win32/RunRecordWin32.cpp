#include "runtime/RunRecordPlatform.h"

#include "runtime/RunRecord.h"
#include "runtime/RuntimeFolder.h"
#include "text/win32/ErrorText.h"

#include <windows.h>

// The record is the file corvina-run in the user's temporary folder, beside
// the record of the last line. Its holder locks one byte far beyond the
// record's text: Windows lets such a lock go with the handle, so with the
// holder's process however it ends, and a second handle in the same process
// conflicts as another program's would. The text itself stays readable.
namespace corvina::runtime {

namespace {

constexpr DWORD kLockOffset = 0x40000000;

std::string ErrorWords(DWORD error) {
    const std::string words = text::SystemErrorText(error);
    return words.empty() ? "error " + std::to_string(error) : words;
}

// INVALID_HANDLE_VALUE without one, with why in problem: the path and the
// reason.
HANDLE OpenRecord(std::string& problem) {
    const std::string folder = RuntimeFolderPath();
    if (folder.empty()) {
        problem = "no temporary folder to keep corvina-run in";
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = folder + "corvina-run";
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) problem = path + ": " + ErrorWords(::GetLastError());
    return file;
}

bool Lock(HANDLE file, DWORD flags) {
    OVERLAPPED at{};
    at.Offset = kLockOffset;
    return ::LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != FALSE;
}

void Unlock(HANDLE file) {
    OVERLAPPED at{};
    at.Offset = kLockOffset;
    ::UnlockFileEx(file, 0, 1, 0, &at);
}

std::string ReadRecord(HANDLE file) {
    std::string text(kRunRecordSize, '\0');
    OVERLAPPED at{};
    DWORD n = 0;
    if (!::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &n, &at)) n = 0;
    text.resize(n);
    return text;
}

class Win32Hold : public RecordHold {
public:
    explicit Win32Hold(HANDLE file) : file_(file) {}
    ~Win32Hold() override {
        LARGE_INTEGER start{};
        if (::SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) ::SetEndOfFile(file_);
        Unlock(file_);
        ::CloseHandle(file_);
    }
    void Write(const std::string& text) override {
        OVERLAPPED at{};
        DWORD n = 0;
        ::WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &n, &at);
    }

private:
    HANDLE file_;
};

}  // namespace

RecordTake TakeRunRecord(std::unique_ptr<RecordHold>& hold, std::string& text) {
    const HANDLE file = OpenRecord(text);
    if (file == INVALID_HANDLE_VALUE) return RecordTake::Unavailable;
    if (Lock(file, LOCKFILE_EXCLUSIVE_LOCK)) {
        hold = std::make_unique<Win32Hold>(file);
        return RecordTake::Taken;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        text = ReadRecord(file);
        ::CloseHandle(file);
        if (text.empty()) ::Sleep(0);
        return RecordTake::Held;
    }
    ::CloseHandle(file);
    text = RuntimeFolderPath() + "corvina-run: " + ErrorWords(error);
    return RecordTake::Unavailable;
}

bool RunRecordHeld(std::string& text) {
    std::string problem;
    const HANDLE file = OpenRecord(problem);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A shared lock is refused only while a holder has its exclusive one.
    const bool held = !Lock(file, 0);
    if (held)
        text = ReadRecord(file);
    else
        Unlock(file);
    ::CloseHandle(file);
    return held;
}

std::int64_t ThisProcess() {
    return static_cast<std::int64_t>(::GetCurrentProcessId());
}

}  // namespace corvina::runtime
