#include "recorder/TitleTag.h"

#include "recorder/Paths.h"
#include "text/Charsets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace corvina::recorder {

namespace {

// What a file can make the reader do: an unsynchronised ID3v2 tag is read
// whole up to this many bytes; at most this many ID3v2 frames, FLAC blocks,
// RIFF chunks, MP4 boxes or Ogg header pages are looked at; at most this many
// Ogg pages are walked to the end of the comment packet; at most this many
// Vorbis comments are looked at.
constexpr std::size_t kMaxWholeTagBytes = std::size_t{1} << 20;
constexpr int kMaxItems = 4096;
constexpr int kMaxOggPages = 65536;
constexpr std::uint32_t kMaxComments = 65536;

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::string Read(std::uint64_t offset, std::size_t count) override {
        if (offset >= bytes_.size()) return {};
        return std::string(bytes_.substr(static_cast<std::size_t>(offset), count));
    }

private:
    std::string_view bytes_;
};

// Part of another source, from offset on for size bytes (less where the
// whole ends first).
class SliceSource final : public ByteSource {
public:
    SliceSource(ByteSource& whole, std::uint64_t offset, std::uint64_t size)
        : whole_(whole), offset_(offset), size_(offset < whole.Size() ? std::min(size, whole.Size() - offset) : 0) {}
    std::uint64_t Size() const override { return size_; }
    std::string Read(std::uint64_t offset, std::size_t count) override {
        if (offset >= size_) return {};
        return whole_.Read(offset_ + offset, static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset)));
    }

private:
    ByteSource& whole_;
    std::uint64_t offset_;
    std::uint64_t size_;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path) : file_(path, std::ios::binary) {
        if (!file_) return;
        file_.seekg(0, std::ios::end);
        const auto end = file_.tellg();
        if (end > 0) size_ = static_cast<std::uint64_t>(end);
    }
    std::uint64_t Size() const override { return size_; }
    std::string Read(std::uint64_t offset, std::size_t count) override {
        if (offset >= size_) return {};
        std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset)), '\0');
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(offset));
        file_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file_.gcount(), 0)));
        return bytes;
    }

private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
};

// Bytes taken one after the other, as a packet or a block holds them.
class Stream {
public:
    virtual ~Stream() = default;
    // The next count bytes, or no value when the stream ends first.
    virtual std::optional<std::string> Take(std::size_t count) = 0;
    virtual bool Skip(std::uint64_t count) = 0;
};

// The bytes of a source from begin to end.
class RangeStream final : public Stream {
public:
    RangeStream(ByteSource& source, std::uint64_t begin, std::uint64_t end)
        : source_(source), pos_(begin), end_(std::min(end, source.Size())) {}
    std::optional<std::string> Take(std::size_t count) override {
        if (pos_ > end_ || end_ - pos_ < count) return std::nullopt;
        std::string bytes = source_.Read(pos_, count);
        if (bytes.size() != count) return std::nullopt;
        pos_ += count;
        return bytes;
    }
    bool Skip(std::uint64_t count) override {
        if (pos_ > end_ || end_ - pos_ < count) return false;
        pos_ += count;
        return true;
    }

private:
    ByteSource& source_;
    std::uint64_t pos_;
    std::uint64_t end_;
};

unsigned Byte(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]);
}
std::uint32_t Be(std::string_view s, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | Byte(s, at + i);
    return value;
}
std::uint64_t Be64(std::string_view s, std::size_t at) {
    return (std::uint64_t{Be(s, at, 4)} << 32) | Be(s, at + 4, 4);
}
std::uint32_t Le32(std::string_view s, std::size_t at) {
    return Byte(s, at) | (Byte(s, at + 1) << 8) | (Byte(s, at + 2) << 16) | (std::uint32_t{Byte(s, at + 3)} << 24);
}
// ID3v2's sizes: four bytes of seven bits each.
bool IsSyncsafe(std::string_view s, std::size_t at) {
    return ((Byte(s, at) | Byte(s, at + 1) | Byte(s, at + 2) | Byte(s, at + 3)) & 0x80) == 0;
}
std::uint32_t Syncsafe(std::string_view s, std::size_t at) {
    return (Byte(s, at) << 21) | (Byte(s, at + 1) << 14) | (Byte(s, at + 2) << 7) | Byte(s, at + 3);
}
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}
void DropFront(std::string& s, std::size_t count) {
    s.erase(0, std::min(count, s.size()));
}

std::string Tidy(std::string text) {
    constexpr std::string_view kBlanks(" \t\r\n\0", 5);
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    text.erase(text.find_last_not_of(kBlanks) + 1);
    text.erase(0, first);
    return text;
}

// Single-byte text should be Latin-1 (ID3) or UTF-8 (the others), and is
// in practice either, whatever the format says: encoders write UTF-8 into
// ID3's Latin-1 frames, and Windows taggers Windows-1252 into Vorbis
// comments and RIFF. As in playlists, it is read as UTF-8 when it is valid
// UTF-8, else as Windows-1252 (Latin-1's printable superset).
enum class Encoding { SingleByte, Utf16, Utf16BE };

// A field's text up to its first terminator, as UTF-8. cut says that the
// field was longer than what was read, so that a character cut in two is
// dropped.
std::string Decode(std::string_view bytes, Encoding encoding, bool cut = false) {
    if (encoding == Encoding::Utf16 || encoding == Encoding::Utf16BE) {
        bool bigEndian = encoding == Encoding::Utf16BE;
        if (StartsWith(bytes, "\xFF\xFE")) bigEndian = false, bytes.remove_prefix(2);
        else if (StartsWith(bytes, "\xFE\xFF")) bigEndian = true, bytes.remove_prefix(2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i] == '\0' && bytes[i + 1] == '\0') bytes = bytes.substr(0, i);
        return Tidy(text::Utf16ToUtf8(bytes, bigEndian));
    }
    const bool terminated = bytes.find('\0') != std::string_view::npos;
    bytes = bytes.substr(0, bytes.find('\0'));
    if (cut && !terminated) {
        // Back to the start of the last character, if it is incomplete.
        std::size_t back = 0;
        while (back < 3 && back < bytes.size() && (Byte(bytes, bytes.size() - 1 - back) & 0xC0) == 0x80) ++back;
        if (back < bytes.size() && Byte(bytes, bytes.size() - 1 - back) >= 0xC0 &&
            !text::IsValidUtf8(bytes.substr(bytes.size() - 1 - back)))
            bytes.remove_suffix(back + 1);
    }
    return Tidy(text::IsValidUtf8(bytes) ? std::string(bytes) : text::Windows1252ToUtf8(bytes));
}

// ID3v2's unsynchronisation: every 0xFF 0x00 in the file stands for 0xFF.
std::string Resynchronise(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (Byte(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
    }
    return out;
}

// The bytes that a frame's flags put before its encoding byte: a group
// (2.3 and 2.4) and a data length (2.4).
std::size_t Id3FramePrefixBytes(int version, unsigned flags) {
    if (version == 3) return flags & 0x20 ? 1 : 0;
    if (version == 4) return (flags & 0x40 ? 1 : 0) + (flags & 0x01 ? 4 : 0);
    return 0;
}

// The text of a title frame's body (after its header).
std::string Id3FrameText(std::string body, int version, unsigned flags, bool unsynchronised, bool cut) {
    if (version == 3 && (flags & 0xC0)) return {};  // compressed or encrypted
    if (version == 4) {
        if (unsynchronised || (flags & 0x02)) body = Resynchronise(body);
        if (flags & 0x0C) return {};  // compressed or encrypted
    }
    DropFront(body, Id3FramePrefixBytes(version, flags));
    if (body.empty()) return {};
    const std::string_view text = std::string_view(body).substr(1);
    switch (body[0]) {
    case 0:  // Latin-1
    case 3:  // UTF-8
        return Decode(text, Encoding::SingleByte, cut);
    case 1: return Decode(text, Encoding::Utf16);
    case 2: return Decode(text, Encoding::Utf16BE);
    default: return {};
    }
}

std::string Id3FramesTitle(ByteSource& frames, std::uint64_t pos, int version, bool unsynchronised) {
    const std::size_t idSize = version == 2 ? 3 : 4;
    const std::size_t headerSize = version == 2 ? 6 : 10;
    const std::string_view titleId = version == 2 ? "TT2" : "TIT2";
    for (int n = 0; n < kMaxItems && pos < frames.Size(); ++n) {
        const std::string header = frames.Read(pos, headerSize);
        if (header.size() < headerSize) break;
        const std::string_view id = std::string_view(header).substr(0, idSize);
        // Padding, or the end of what can be read as frames.
        if (!std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
            break;
        // Version 2.4's sizes are syncsafe, but some taggers write them plain.
        const std::uint64_t size = version == 2                        ? Be(header, 3, 3)
                                   : version == 3 || !IsSyncsafe(header, 4) ? Be(header, 4, 4)
                                                                            : Syncsafe(header, 4);
        if (id == titleId) {
            const unsigned flags = version == 2 ? 0 : Byte(header, 9);
            // The encoding byte and what the flags add come before the text.
            const std::size_t extra = 1 + Id3FramePrefixBytes(version, flags);
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxTitleBytes + extra));
            const std::string title =
                Id3FrameText(frames.Read(pos + headerSize, want), version, flags, unsynchronised, size > want);
            if (!title.empty()) return title;
        }
        pos += headerSize + size;
    }
    return {};
}

struct Id3v2 {
    std::uint64_t end = 0;  // where what the tag precedes starts
    std::string title;
};

// The ID3v2 tag at the start of source, if there is one.
std::optional<Id3v2> ReadId3v2(ByteSource& source) {
    const std::string header = source.Read(0, 10);
    if (header.size() < 10 || !StartsWith(header, "ID3")) return std::nullopt;
    const int version = static_cast<int>(Byte(header, 3));
    if (version < 2 || version > 4 || !IsSyncsafe(header, 6)) return std::nullopt;
    const unsigned flags = Byte(header, 5);
    const std::uint64_t size = Syncsafe(header, 6);
    Id3v2 tag;
    tag.end = 10 + size + (version == 4 && (flags & 0x10) ? 10 : 0);
    // Version 2.2's compression was never defined: nothing can be read.
    if (version == 2 && (flags & 0x40)) return tag;

    // Unsynchronisation of the whole tag (before version 2.4) has to be
    // undone before frames can be found; 2.4 undoes it frame by frame.
    const bool unsynchronised = flags & 0x80;
    const bool whole = unsynchronised && version < 4;
    const std::string resynchronised =
        whole ? Resynchronise(source.Read(10, static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxWholeTagBytes))))
              : std::string();
    MemorySource memory(resynchronised);
    SliceSource slice(source, 10, size);
    ByteSource& frames = whole ? static_cast<ByteSource&>(memory) : slice;

    std::uint64_t pos = 0;
    if (version >= 3 && (flags & 0x40)) {
        const std::string extended = frames.Read(0, 4);
        if (extended.size() < 4) return tag;
        // Its size counts itself in 2.4, not in 2.3.
        pos = version == 3 ? 4 + std::uint64_t{Be(extended, 0, 4)} : Syncsafe(extended, 0);
    }
    tag.title = Id3FramesTitle(frames, pos, version, unsynchronised);
    return tag;
}

std::string ReadId3v1(ByteSource& source) {
    if (source.Size() < 128) return {};
    const std::string tag = source.Read(source.Size() - 128, 33);
    if (tag.size() < 33 || !StartsWith(tag, "TAG")) return {};
    return Decode(std::string_view(tag).substr(3), Encoding::SingleByte);
}

// The TITLE of a Vorbis comment block (vendor, count, then NAME=value
// fields, lengths little-endian), the first that is not empty.
std::string VorbisCommentTitle(Stream& comments) {
    constexpr std::string_view kKey = "TITLE=";
    const auto vendor = comments.Take(4);
    if (!vendor || !comments.Skip(Le32(*vendor, 0))) return {};
    const auto count = comments.Take(4);
    if (!count) return {};
    for (std::uint32_t i = 0; i < std::min(Le32(*count, 0), kMaxComments); ++i) {
        const auto length = comments.Take(4);
        if (!length) return {};
        const std::uint32_t size = Le32(*length, 0);
        if (size < kKey.size()) {
            if (!comments.Skip(size)) return {};
            continue;
        }
        const auto name = comments.Take(kKey.size());
        if (!name) return {};
        std::uint64_t rest = size - kKey.size();
        const bool isTitle = std::equal(name->begin(), name->end(), kKey.begin(), [](char a, char b) {
            return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
        });
        if (isTitle) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(rest, kMaxTitleBytes));
            const auto value = comments.Take(want);
            if (!value) return {};
            const std::string title = Decode(*value, Encoding::SingleByte, rest > want);
            if (!title.empty()) return title;
            rest -= want;
        }
        if (!comments.Skip(rest)) return {};
    }
    return {};
}

std::string ReadFlac(ByteSource& source) {
    if (source.Read(0, 4) != "fLaC") return {};
    std::uint64_t pos = 4;
    for (int n = 0; n < kMaxItems; ++n) {
        const std::string header = source.Read(pos, 4);
        if (header.size() < 4) break;
        const unsigned type = Byte(header, 0) & 0x7F;
        const std::uint64_t size = Be(header, 1, 3);
        if (type == 4) {
            RangeStream block(source, pos + 4, pos + 4 + size);
            return VorbisCommentTitle(block);
        }
        if (type == 127 || (Byte(header, 0) & 0x80)) break;  // invalid, or the last block
        pos += 4 + size;
    }
    return {};
}

// One page of an Ogg file: its header, its lacing values, and where its
// data starts and the next page starts.
struct OggPage {
    std::string header;
    std::string lacing;
    std::uint64_t data = 0;
    std::uint64_t next = 0;
};

std::optional<OggPage> ReadOggPage(ByteSource& source, std::uint64_t pos) {
    OggPage page;
    page.header = source.Read(pos, 27);
    if (page.header.size() < 27 || !StartsWith(page.header, "OggS")) return std::nullopt;
    page.lacing = source.Read(pos + 27, Byte(page.header, 26));
    if (page.lacing.size() < Byte(page.header, 26)) return std::nullopt;
    page.data = pos + 27 + page.lacing.size();
    page.next = page.data;
    for (const char c : page.lacing) page.next += static_cast<unsigned char>(c);
    return page;
}

// One packet of one logical stream of an Ogg file, across as many pages as
// it spans; pages of other streams are passed over.
class OggPacket final : public Stream {
public:
    OggPacket(ByteSource& source, std::uint64_t firstPage, std::uint32_t serial, int packet)
        : source_(source), nextPage_(firstPage), serial_(serial), target_(packet) {}

    std::optional<std::string> Take(std::size_t count) override {
        std::string bytes;
        while (bytes.size() < count) {
            if (!Fill()) return std::nullopt;
            const std::size_t n = std::min<std::size_t>(count - bytes.size(), run_);
            const std::string chunk = source_.Read(dataPos_, n);
            if (chunk.size() != n) return std::nullopt;
            bytes += chunk;
            Advance(n);
        }
        return bytes;
    }
    bool Skip(std::uint64_t count) override {
        while (count > 0) {
            if (!Fill()) return false;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, run_));
            Advance(n);
            count -= n;
        }
        return true;
    }

private:
    void Advance(std::size_t n) {
        dataPos_ += n;
        run_ -= n;
    }
    // Makes run_ the bytes of the packet that follow in one go; false once
    // the packet (or the file) has ended.
    bool Fill() {
        while (run_ == 0) {
            if (ended_) return false;
            if (segment_ < lacing_.size()) {
                const unsigned length = Byte(lacing_, segment_++);
                const bool last = length < 255;  // a packet ends with a segment shorter than 255
                if (packet_ == target_) {
                    run_ = length;
                    ended_ = last;
                } else {
                    dataPos_ += length;
                }
                if (last) ++packet_;
                if (packet_ > target_) ended_ = true;
                continue;
            }
            if (!NextPage()) {
                ended_ = true;
                return false;
            }
        }
        return true;
    }
    bool NextPage() {
        while (pages_++ < kMaxOggPages) {
            auto page = ReadOggPage(source_, nextPage_);
            if (!page) return false;
            nextPage_ = page->next;
            if (Le32(page->header, 14) != serial_) continue;
            lacing_ = std::move(page->lacing);
            segment_ = 0;
            dataPos_ = page->data;
            return true;
        }
        return false;
    }

    ByteSource& source_;
    std::uint64_t nextPage_;
    std::uint32_t serial_;
    int target_;
    int pages_ = 0;
    int packet_ = 0;       // the packet that the next segment belongs to
    std::string lacing_;   // of the page at hand
    std::size_t segment_ = 0;
    std::uint64_t dataPos_ = 0;
    std::size_t run_ = 0;
    bool ended_ = false;
};

std::string ReadOgg(ByteSource& source) {
    // The first page of every logical stream comes before any other page;
    // the first stream of a known codec is read.
    std::uint64_t page = 0;
    for (int n = 0; n < kMaxItems; ++n) {
        const auto ogg = ReadOggPage(source, page);
        if (!ogg || !(Byte(ogg->header, 5) & 0x02)) break;
        const std::string first = source.Read(ogg->data, 8);
        // The second packet of the stream holds its comments, after a prefix.
        std::string_view prefix;
        if (StartsWith(first, "\x01vorbis")) prefix = "\x03vorbis";
        else if (StartsWith(first, "OpusHead")) prefix = "OpusTags";
        else if (StartsWith(first, "Speex   ")) prefix = "";
        else if (StartsWith(first, "\x7F" "FLAC")) prefix = "";  // then a FLAC metadata block
        else {
            page = ogg->next;
            continue;
        }
        OggPacket comments(source, 0, Le32(ogg->header, 14), 1);
        if (StartsWith(first, "\x7F" "FLAC")) {
            const auto block = comments.Take(4);
            if (!block || (Byte(*block, 0) & 0x7F) != 4) return {};
        } else if (comments.Take(prefix.size()) != std::string(prefix)) {
            return {};
        }
        return VorbisCommentTitle(comments);
    }
    return {};
}

std::string RiffInfoTitle(ByteSource& source, std::uint64_t pos, std::uint64_t end) {
    for (int n = 0; n < kMaxItems && pos < end; ++n) {
        const std::string header = source.Read(pos, 8);
        if (header.size() < 8) break;
        const std::uint64_t size = Le32(header, 4);
        if (StartsWith(header, "INAM")) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxTitleBytes));
            const std::string title = Decode(source.Read(pos + 8, want), Encoding::SingleByte, size > want);
            if (!title.empty()) return title;
        }
        pos += 8 + size + (size & 1);
    }
    return {};
}

std::string ReadRiff(ByteSource& source) {
    const std::string head = source.Read(0, 12);
    if (head.size() < 12 || !StartsWith(head, "RIFF") || head.substr(8) != "WAVE") return {};
    // The sizes in the RIFF header are often wrong in files written as a
    // stream: the file's end is taken instead.
    std::uint64_t pos = 12;
    for (int n = 0; n < kMaxItems && pos < source.Size(); ++n) {
        const std::string header = source.Read(pos, 12);
        if (header.size() < 8) break;
        const std::uint64_t size = Le32(header, 4);
        std::string title;
        if (StartsWith(header, "LIST") && header.substr(8) == "INFO") {
            title = RiffInfoTitle(source, pos + 12, pos + 8 + size);
        } else if (StartsWith(header, "id3 ") || StartsWith(header, "ID3 ")) {
            SliceSource chunk(source, pos + 8, size);
            if (const auto tag = ReadId3v2(chunk)) title = tag->title;
        }
        if (!title.empty()) return title;
        pos += 8 + size + (size & 1);
    }
    return {};
}

struct Box {
    std::uint64_t begin = 0;  // of its contents
    std::uint64_t end = 0;
};

// The first box of the type among those from begin to end.
std::optional<Box> FindBox(ByteSource& source, Box within, std::string_view type, int& budget) {
    std::uint64_t pos = within.begin;
    while (pos + 8 <= within.end && budget-- > 0) {
        const std::string header = source.Read(pos, 16);
        if (header.size() < 8) break;
        std::uint64_t size = Be(header, 0, 4);
        std::uint64_t headerSize = 8;
        if (size == 1) {
            if (header.size() < 16) break;
            size = Be64(header, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = within.end - pos;  // to the end
        }
        // A box is cut at its parent's end; one that is then smaller than its
        // own header (a 64-bit size in the last 8 to 15 bytes) is damage.
        size = std::min(size, within.end - pos);
        if (size < headerSize) break;
        if (header.substr(4, 4) == type) return Box{pos + headerSize, pos + size};
        pos += size;
    }
    return std::nullopt;
}

std::string ReadMp4(ByteSource& source) {
    if (source.Read(4, 4) != "ftyp") return {};
    int budget = kMaxItems;
    std::optional<Box> box = Box{0, source.Size()};
    for (const std::string_view type : {"moov", "udta", "meta"})
        if (box) box = FindBox(source, *box, type, budget);
    if (!box) return {};
    // "meta" has a version and flags before its boxes, except in files that
    // follow QuickTime, where its first box, "hdlr", starts at once.
    if (source.Read(box->begin + 4, 4) != "hdlr") box->begin += 4;
    for (const std::string_view type : {"ilst", "\xA9nam", "data"})
        if (box) box = FindBox(source, *box, type, budget);
    if (!box || box->end < box->begin + 8) return {};
    // A type (1 UTF-8, 2 UTF-16BE) and a locale, then the text.
    const std::uint64_t size = box->end - box->begin - 8;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxTitleBytes));
    const std::string data = source.Read(box->begin, 8 + want);
    if (data.size() < 8) return {};
    switch (Be(data, 0, 4)) {
    case 1: return Decode(std::string_view(data).substr(8), Encoding::SingleByte, size > want);
    case 2: return Decode(std::string_view(data).substr(8), Encoding::Utf16BE);
    default: return {};
    }
}

}  // namespace

std::string ReadTitleTag(ByteSource& source) {
    std::string title;
    std::uint64_t start = 0;
    // An ID3v2 tag can stand before any file, mostly MP3 and FLAC.
    if (const auto id3 = ReadId3v2(source)) {
        title = id3->title;
        start = id3->end;
    }
    if (title.empty() && start < source.Size()) {
        SliceSource rest(source, start, source.Size() - start);
        for (auto read : {ReadFlac, ReadOgg, ReadRiff, ReadMp4}) {
            title = read(rest);
            if (!title.empty()) break;
        }
    }
    if (title.empty()) title = ReadId3v1(source);
    return title;
}

std::string ReadTitleTag(const std::string& path) {
    try {
        const std::filesystem::path file = PathOfUtf8(path);
        std::error_code failed;
        if (!std::filesystem::is_regular_file(file, failed)) return {};
        FileSource source(file);
        return ReadTitleTag(source);
    } catch (const std::exception&) {
        return {};  // a name the system cannot take, or a failed read
    }
}

std::string TitleTagOfBytes(std::string_view bytes) {
    MemorySource source(bytes);
    return ReadTitleTag(source);
}

}  // namespace corvina::recorder
