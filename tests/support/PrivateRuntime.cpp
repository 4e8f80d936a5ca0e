// Compiled into every test program that links the test support: the
// program, and every program it starts, meet in a runtime folder of its own,
// made at start and removed at the end. Test programs run side by side, and
// the record of the run that holds the deck (and of the last line) must not
// reach from one into another, nor into the user's own programs.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#ifdef _WIN32
#include <stdlib.h>
#endif

namespace {

class PrivateRuntime {
public:
    PrivateRuntime() {
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        if (error) return;
        folder_ = base / ("corvina-test-runtime-" + std::to_string(std::random_device()()));
        if (!std::filesystem::create_directory(folder_, error) || error) {
            folder_.clear();
            return;
        }
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
#ifdef _WIN32
        // The Windows programs meet in the temporary folder.
        _putenv_s("TMP", folder_.string().c_str());
        _putenv_s("TEMP", folder_.string().c_str());
#else
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
#endif
    }
    ~PrivateRuntime() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PrivateRuntime(const PrivateRuntime&) = delete;
    PrivateRuntime& operator=(const PrivateRuntime&) = delete;

private:
    std::filesystem::path folder_;
};

const PrivateRuntime privateRuntime;

}  // namespace
