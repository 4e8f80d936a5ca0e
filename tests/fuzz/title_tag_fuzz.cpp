// libFuzzer target for the title-tag reader. The input is a whole media
// file. Besides crashes and sanitizer findings it checks what every title
// must satisfy and that no single read asks for more than the reader's
// largest bounded read, whatever sizes the file claims.

#include "recorder/TitleTag.h"
#include "text/Charsets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace corvina;

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// An unsynchronised ID3v2 tag is the largest read: 1 MiB.
constexpr std::size_t kLargestRead = std::size_t{1} << 20;

class CheckedSource final : public recorder::ByteSource {
public:
    explicit CheckedSource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::string Read(std::uint64_t offset, std::size_t count) override {
        Require(count <= kLargestRead);
        if (offset >= bytes_.size()) return {};
        return std::string(bytes_.substr(static_cast<std::size_t>(offset), count));
    }

private:
    std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckedSource source(bytes);
    const std::string title = recorder::ReadTitleTag(source);
    Require(text::IsValidUtf8(title));
    // Three bytes of UTF-8 at most for every byte or two of the file.
    Require(title.size() <= 3 * recorder::kMaxTitleBytes);
    if (!title.empty()) {
        constexpr std::string_view kBlanks(" \t\r\n\0", 5);
        Require(kBlanks.find(title.front()) == std::string_view::npos);
        Require(kBlanks.find(title.back()) == std::string_view::npos);
    }
    return 0;
}
