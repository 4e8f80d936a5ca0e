#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvina::recorder {

// Random access to the bytes of a file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Up to count bytes from offset: fewer at the end, none past it or when
    // reading fails.
    virtual std::string Read(std::uint64_t offset, std::size_t count) = 0;
};

// The title tag of a media file, found by the file's contents whatever its
// name: ID3v2 (2.2 to 2.4) and ID3v1, Vorbis comments in Ogg (Vorbis, Opus,
// FLAC, Speex) and in FLAC, RIFF INFO, and MP4 (moov/udta/meta/ilst). As
// UTF-8 with surrounding blanks removed; empty when the file has none or
// cannot be read. Sizes in the file are never trusted: every read is bounded
// by the file and by small limits, so a damaged or hostile file costs a few
// small reads at most.
std::string ReadTitleTag(ByteSource& source);

// The same for the file at a UTF-8 path; a file that is not a regular file
// (a folder, a FIFO, a device) is not read.
std::string ReadTitleTag(const std::string& path);

// The same for bytes in memory.
std::string TitleTagOfBytes(std::string_view bytes);

// The longest title read, in bytes of the file; a longer one is cut.
inline constexpr std::size_t kMaxTitleBytes = 4096;

}  // namespace corvina::recorder
