/*
 * Checks the title that TitleTagOfBytes and ReadTitleTag find in sound files, which are mostly
 * built byte by byte in memory. Small writers for integers, ID3, Ogg, FLAC, RIFF and MP4 nest
 * inside each other, so a test states a container as one expression and can spoil a single size or
 * flag in it. Most tests hand a table of such byte strings to ExpectTitles, where an empty title
 * means that none may be found. The fixture tests at the end go through real files, for what only
 * a path can show: names, sizes and file types.
 */
#include "recorder/TitleTag.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef CORVINA_SOX
#include "tests/support/TestMedia.h"
#endif

namespace {

using corvina::recorder::kMaxTitleBytes;
using corvina::recorder::ReadTitleTag;
using corvina::recorder::TitleTagOfBytes;
using Bytes = std::string;
using namespace std::string_literals;

// Little-endian, lowest byte first: Le(0x1234, 4) gives 34 12 00 00. Up to 8 bytes can be asked
// for, since a shift by 64 or more is undefined.
Bytes Le(std::uint64_t value, int bytes) {
    Bytes out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
// Big-endian twin of Le, with the same limit of 8 bytes: Be(201, 4) gives 00 00 00 C9.
Bytes Be(std::uint64_t value, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
// ID3v2 size of 28 bits, 7 to a byte, so that no byte has its top bit set: 201 is 1 * 128 + 73 and
// gives 00 00 01 49. Bits above the 28th are dropped, so 0x0FFFFFFF is the largest size it can
// state.
Bytes Syncsafe(std::uint32_t value) {
    return {static_cast<char>((value >> 21) & 0x7F), static_cast<char>((value >> 14) & 0x7F),
            static_cast<char>((value >> 7) & 0x7F), static_cast<char>(value & 0x7F)};
}
// Sound-like filler that holds no tag.
Bytes Audio(std::size_t size) {
    Bytes out(size, '\0');
    // Neighbouring bytes differ by 37 modulo 256, so markers such as "ID3", "TAG" or "OggS" cannot
    // turn up by chance, and an FF is followed by 24, which makes no MPEG sync.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 37) & 0xFF);
    return out;
}

// ID3v2: a frame (its size as the version writes it) and a tag around frames.
Bytes Frame(int version, const Bytes& id, const Bytes& body, unsigned formatFlags = 0) {
    // Version 2.2 has three-letter ids, a 3-byte size and no flag bytes, so formatFlags has no
    // effect here.
    if (version == 2) return id + Be(body.size(), 3) + body;
    return id + (version == 4 ? Syncsafe(body.size()) : Be(body.size(), 4)) + '\0' + static_cast<char>(formatFlags) + body;
}
// The tag's own size is syncsafe in every version, unlike the frame sizes. It counts the frames as
// passed in, so a caller that sets the unsynchronisation flag 0x80 must already have put the extra
// zeros into them.
Bytes Tag(int version, const Bytes& frames, unsigned flags = 0) {
    return "ID3" + Bytes{static_cast<char>(version), '\0', static_cast<char>(flags)} + Syncsafe(frames.size()) + frames;
}
// Puts a 00 behind each FF that is followed by a byte from E0 up, by a 00, or by nothing. The look
// ahead is at the source bytes, so FF FF F0 becomes FF 00 FF 00 F0.
Bytes Unsynchronised(const Bytes& bytes) {
    Bytes out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (static_cast<unsigned char>(bytes[i]) == 0xFF &&
            (i + 1 == bytes.size() || static_cast<unsigned char>(bytes[i + 1]) >= 0xE0 || bytes[i + 1] == '\0'))
            out += '\0';
    }
    return out;
}
// The title field starts at byte 3 and is 30 bytes wide; the resize zeroes the rest of the fixed
// 128 bytes. A longer title would run on into the artist's field.
Bytes Id3v1(const Bytes& title) {
    Bytes tag = "TAG" + title;
    tag.resize(128, '\0');
    return tag;
}

// All lengths are little-endian, even where the result goes into a FLAC block, whose own size is
// big-endian.
Bytes VorbisComment(const std::vector<Bytes>& fields, const Bytes& vendor = "test vendor") {
    Bytes out = Le(vendor.size(), 4) + vendor + Le(fields.size(), 4);
    for (const auto& field : fields) out += Le(field.size(), 4) + field;
    return out;
}

// Ogg pages of one logical stream, at most segmentsPerPage segments a page.
struct OggStream {
    // Tells the pages of this stream from those of another one mixed in with it.
    std::uint32_t serial;
    std::vector<Bytes> packets;
    // Must not exceed 255, because the page header holds the count in one byte. Smaller values
    // force a packet onto more pages.
    std::size_t segmentsPerPage = 255;
};
std::vector<Bytes> OggPages(const OggStream& stream) {
    std::vector<Bytes> pages;
    Bytes lacing, body;
    bool continued = false, first = true;
    std::uint32_t sequence = 0;
    // Writes the gathered segments as one page. Type bit 0x01 says that the page begins inside a
    // packet, 0x02 that it is the stream's first. The flag for the next page comes from the
    // caller, as only the loop knows whether the packet has ended. Granule position and checksum
    // stay zero, so these pages suit only a reader that does not verify the checksum.
    const auto flush = [&](bool nextContinues) {
        const char type = static_cast<char>((continued ? 0x01 : 0) | (first ? 0x02 : 0));
        pages.push_back("OggS" + Bytes{'\0', type} + Le(0, 8) + Le(stream.serial, 4) + Le(sequence++, 4) + Le(0, 4) +
                        static_cast<char>(lacing.size()) + lacing + body);
        lacing.clear();
        body.clear();
        first = false;
        continued = nextContinues;
    };
    for (std::size_t p = 0; p < stream.packets.size(); ++p) {
        const Bytes& packet = stream.packets[p];
        std::size_t at = 0;
        for (;;) {
            const std::size_t n = std::min<std::size_t>(255, packet.size() - at);
            lacing += static_cast<char>(n);
            body += packet.substr(at, n);
            at += n;
            // A segment under 255 bytes ends the packet, so a packet of 510 bytes needs the lacing
            // 255, 255, 0. The loop therefore goes round once more with n = 0 instead of stopping
            // when the bytes run out.
            const bool done = n < 255;
            // The identification packet has a page of its own.
            if (lacing.size() == stream.segmentsPerPage || (p == 0 && done)) flush(!done);
            if (done) break;
        }
    }
    if (!lacing.empty()) flush(false);
    return pages;
}
Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& part : parts) out += part;
    return out;
}
Bytes Ogg(const OggStream& stream) {
    // The filler behind the last page belongs to no page, so a reader also meets bytes without
    // "OggS" there.
    return Concat(OggPages(stream)) + Audio(300);
}
// 7 + 23 = 30 bytes, the length of a real Vorbis identification header, though the fields in it
// are filler.
const Bytes kVorbisId = "\x01vorbis" + Audio(23);
Bytes VorbisTags(const std::vector<Bytes>& fields) {
    // The closing 01 is the framing bit that ends a Vorbis comment header. OpusTags and FLAC
    // blocks have none, which is why VorbisComment leaves it out.
    return "\x03vorbis" + VorbisComment(fields) + "\x01";
}

// The top bit of the type byte marks the last metadata block; behind it the audio begins.
Bytes FlacBlock(int type, const Bytes& data, bool last = false) {
    return static_cast<char>(type | (last ? 0x80 : 0)) + Be(data.size(), 3) + data;
}
Bytes Flac(const Bytes& comment) {
    // The stream information and the padding come first, so the comment is found only by stepping
    // over blocks by their sizes.
    return "fLaC" + FlacBlock(0, Audio(34)) + FlacBlock(1, Bytes(100, '\0')) + FlacBlock(4, comment, true) + Audio(500);
}

Bytes Chunk(const Bytes& id, const Bytes& data) {
    // An odd chunk gets a pad byte that its size does not count: 7 bytes of data state size 7 but
    // take 8 + 7 + 1 = 16 bytes.
    return id + Le(data.size(), 4) + data + (data.size() % 2 ? Bytes(1, '\0') : Bytes());
}
Bytes Wave(const Bytes& chunks) {
    const Bytes body = "WAVE" + Chunk("fmt ", Audio(16)) + chunks + Chunk("data", Audio(400));
    return "RIFF" + Le(body.size(), 4) + body;
}

Bytes Box(const Bytes& type, const Bytes& content) {
    // The size counts its own 8 header bytes, unlike a RIFF chunk's.
    return Be(8 + content.size(), 4) + type + content;
}
Bytes Mp4(const Bytes& meta) {
    // The media data stands before "moov", so the reader has to skip a box by its size to reach
    // the tags.
    return Box("ftyp", "M4A " + Be(0, 4) + "M4A mp42isom") + Box("mdat", Audio(300)) +
           Box("moov", Box("mvhd", Audio(100)) + Box("udta", meta));
}
// The data argument is the whole content of the title's data box: a 4-byte type (1 for UTF-8, 2
// for UTF-16BE), a 4-byte locale, then the text. The artist comes first, so taking the first entry
// would give "Someone".
Bytes Ilst(const Bytes& data) {
    return Box("ilst", Box("\xA9" "ART", Box("data", Be(1, 4) + Be(0, 4) + "Someone")) +
                           Box("\xA9nam", Box("data", data)));
}
const Bytes kHdlr = Box("hdlr", Be(0, 4) + Be(0, 4) + "mdirappl" + Bytes(9, '\0'));

struct Case {
    const char* what;
    Bytes bytes;
    std::string title;
};

void ExpectTitles(const std::vector<Case>& cases) {
    // EXPECT_EQ lets the remaining cases run after a failure, and the label tells which one
    // failed.
    for (const auto& c : cases) EXPECT_EQ(TitleTagOfBytes(c.bytes), c.title) << c.what;
}

TEST(TitleTag, Id3v2InEveryVersionAndEncoding) {
    const Bytes mp3 = Audio(1000);
    // The declared encoding is not taken at its word: under the Latin-1 byte 00, E9 alone becomes
    // C3 A9, while C3 A9 is already valid UTF-8 and stays. In the UTF-16 case, D834 DD1E is a
    // surrogate pair for one character of four UTF-8 bytes. Plain and syncsafe sizes agree up to
    // 127, so the plain-size case uses 201: C9 has its top bit set, which no syncsafe byte may
    // have.
    ExpectTitles({
        {"2.3 Latin-1", Tag(3, Frame(3, "TPE1", Bytes(1, '\0') + "Artist") + Frame(3, "TIT2", Bytes(1, '\0') + "Caf\xE9")) + mp3,
         "Caf\xC3\xA9"},
        {"2.3 Latin-1 holding UTF-8, as encoders write it", Tag(3, Frame(3, "TIT2", Bytes(1, '\0') + "Caf\xC3\xA9")) + mp3,
         "Caf\xC3\xA9"},
        {"ID3v1 in Windows-1252", Audio(200) + Id3v1("\x93Quoted\x94"), "\xE2\x80\x9CQuoted\xE2\x80\x9D"},
        {"2.3 UTF-16 little-endian with a pair",
         Tag(3, Frame(3, "TIT2", "\x01\xFF\xFE" + Bytes("\xA9\x03 \0\x34\xD8\x1E\xDD\0\0", 10))) + mp3,
         "\xCE\xA9 \xF0\x9D\x84\x9E"},
        {"2.3 UTF-16 big-endian by its mark", Tag(3, Frame(3, "TIT2", "\x01\xFE\xFF" + Bytes("\0H\0i", 4))) + mp3, "Hi"},
        {"2.4 UTF-16BE", Tag(4, Frame(4, "TIT2", "\x02" + Bytes("\0O\0k\0\0\0x", 8))) + mp3, "Ok"},
        {"2.4 UTF-8, first of two values", Tag(4, Frame(4, "TIT2", "\x03\xC3\x9C" "ber\0Other"s)) + mp3,
         "\xC3\x9C" "ber"},
        {"2.2", Tag(2, Frame(2, "TP1", Bytes(1, '\0') + "A") + Frame(2, "TT2", Bytes(1, '\0') + "Old Tag")) + mp3, "Old Tag"},
        {"2.4 frame sizes written plain, after a frame over 127 bytes",
         Tag(4, "TPE1" + Be(201, 4) + Bytes(2, '\0') + Bytes(1, '\0') + Bytes(200, 'a') +
                    Frame(4, "TIT2", Bytes(1, '\0') + "Plain")) + mp3,
         "Plain"},
        {"blanks around", Tag(3, Frame(3, "TIT2", Bytes(1, '\0') + "  Padded \0\0"s)) + mp3, "Padded"},
        {"2.3 padding after the frames", Tag(3, Frame(3, "TIT2", Bytes(1, '\0') + "Pad") + Bytes(500, '\0')) + mp3,
         "Pad"},
    });
}

TEST(TitleTag, Id3v2UnsynchronisationAndExtendedHeaders) {
    const Bytes mp3 = "\xFF\xFB\x90\x00"s + Audio(500);
    // FF FF F0 in the text: each FF gets a 00 behind it on the disk.
    const Bytes text = Bytes(1, '\0') + "\xFF\xFF\xF0 x";
    // The frame states 6 bytes, the length before the two zeros go in. With the whole tag
    // unsynchronised, as in 2.3 and 2.2, the zeros must be removed before frame sizes are used. In
    // 2.4 the frame size counts them: 8 here, or 12 with the 4-byte data length in front.
    const Bytes frames23 = Frame(3, "TIT2", text);
    ExpectTitles({
        {"2.3, whole tag", Tag(3, Unsynchronised(frames23), 0x80) + mp3, "\xC3\xBF\xC3\xBF\xC3\xB0 x"},
        {"2.2, whole tag", Tag(2, Unsynchronised(Frame(2, "TT2", text)), 0x80) + mp3, "\xC3\xBF\xC3\xBF\xC3\xB0 x"},
        {"2.4, by frame with a data length",
         Tag(4, Frame(4, "TIT2", Syncsafe(text.size()) + Unsynchronised(text), 0x03)) + mp3,
         "\xC3\xBF\xC3\xBF\xC3\xB0 x"},
        {"2.4, by the tag's flag", Tag(4, Frame(4, "TIT2", Unsynchronised(text)), 0x80) + mp3,
         "\xC3\xBF\xC3\xBF\xC3\xB0 x"},
        {"2.3 extended header (its size without itself)",
         Tag(3, Be(6, 4) + Bytes(6, '\0') + Frame(3, "TIT2", Bytes(1, '\0') + "Ext3"), 0x40) + mp3, "Ext3"},
        {"2.4 extended header (its size with itself)",
         Tag(4, Syncsafe(6) + "\x01" + Bytes(1, '\0') + Frame(4, "TIT2", Bytes(1, '\0') + "Ext4"), 0x40) + mp3, "Ext4"},
        {"2.3 compressed frame: not read", Tag(3, Frame(3, "TIT2", Bytes(4, '\0') + "xx", 0x80)) + mp3, ""},
        {"2.3 grouped frame", Tag(3, Frame(3, "TIT2", "\x07" + Bytes(1, '\0') + "Grouped", 0x20)) + mp3, "Grouped"},
    });
}

TEST(TitleTag, Id3v1AndId3v2TogetherOrAlone) {
    // The first title has exactly 30 characters, so no zero or blank ends it. ID3v1 counts only
    // when ID3v2 yields no title.
    ExpectTitles({
        {"ID3v1 alone", Audio(2000) + Id3v1("Thirty characters at most, ok!"), "Thirty characters at most, ok!"},
        {"ID3v1 padded with blanks", Audio(2000) + Id3v1("Short" + Bytes(25, ' ')), "Short"},
        {"ID3v2 without a title, then ID3v1",
         Tag(3, Frame(3, "TPE1", Bytes(1, '\0') + "A")) + Audio(2000) + Id3v1("From v1"), "From v1"},
        {"ID3v2 wins", Tag(4, Frame(4, "TIT2", "\x03New")) + Audio(2000) + Id3v1("Old"), "New"},
    });
}

TEST(TitleTag, VorbisCommentsInOggAndFlac) {
    const Bytes comment = VorbisComment({"ARTIST=Someone", "title=Dans la for\xC3\xAAt", "TITLE=Second"});
    // A comment packet of over 200 kB (a picture) that spans many pages.
    const Bytes picture = "METADATA_BLOCK_PICTURE=" + Audio(200000);
    // About 200 kB, or 785 segments. A page holds at most 255 * 255 = 65025 bytes, so even full
    // pages split this packet, and the title lies on the last of them.
    const Bytes longTags = VorbisTags({picture, "TITLE=After the picture"});
    std::vector<Bytes> interleaved;
    {
        const auto ours = OggPages({0x1234, {kVorbisId, longTags, Audio(100)}, 20});
        const auto theirs = OggPages({0x99, {"\x80theora" + Audio(40), Audio(3000), Audio(3000)}, 2});
        interleaved = {theirs[0], ours[0]};  // the first pages of both streams first
        // At 20 segments a page our stream has 41 pages and theirs, at 2, has 13. They alternate
        // until theirs run out, so the comment packet can be joined only by following the serial.
        for (std::size_t i = 1; i < std::max(ours.size(), theirs.size()); ++i) {
            if (i < theirs.size()) interleaved.push_back(theirs[i]);
            if (i < ours.size()) interleaved.push_back(ours[i]);
        }
    }
    ExpectTitles({
        {"Vorbis", Ogg({7, {kVorbisId, VorbisTags({"TITLE=Plain"}), Audio(200)}}), "Plain"},
        {"Vorbis, the name in small letters, the first title",
         Ogg({7, {kVorbisId, "\x03vorbis" + comment + "\x01", Audio(200)}}), "Dans la for\xC3\xAAt"},
        {"Vorbis, the comment packet across pages", Concat(OggPages({5, {kVorbisId, longTags, Audio(500)}})),
         "After the picture"},
        {"Vorbis, with another stream's pages in between", Concat(interleaved), "After the picture"},
        {"Opus", Ogg({9, {"OpusHead" + Audio(11), "OpusTags" + VorbisComment({"TITLE=Opus"})}}), "Opus"},
        {"FLAC in Ogg",
         Ogg({3, {"\x7F" "FLAC\x01\x00"s + Be(1, 2) + "fLaC" + FlacBlock(0, Audio(34)),
                  FlacBlock(4, VorbisComment({"TITLE=Ogg FLAC"}), true)}}),
         "Ogg FLAC"},
        {"Vorbis without a title", Ogg({7, {kVorbisId, VorbisTags({"ARTIST=x"})}}), ""},
        {"FLAC", Flac(comment), "Dans la for\xC3\xAAt"},
        {"FLAC behind an ID3v2 tag without a title", Tag(3, Frame(3, "TPE1", Bytes(1, '\0') + "A")) + Flac(comment),
         "Dans la for\xC3\xAAt"},
        {"FLAC, Windows-1252 that is not UTF-8", Flac(VorbisComment({"TITLE=Caf\xE9"})), "Caf\xC3\xA9"},
    });
}

TEST(TitleTag, RiffInfoAndMp4) {
    // Content for a "moov" written by hand with size 1, which means that the real size follows the
    // type in 8 bytes. That size counts a header of 16 bytes, not 8.
    const Bytes large =
        Box("udta", Box("meta", Be(0, 4) + Box("ilst", Box("\xA9nam", Box("data", Be(1, 4) + Be(0, 4) + "Large")))));
    const Bytes info = Chunk("LIST", "INFO" + Chunk("IART", "Artist") + Chunk("INAM", "Wave Title\0"s));
    // Wave("") + info puts the LIST chunk beyond the size that RIFF states, and it must still be
    // found. A "meta" without a version starts directly with the size of its first box, so the
    // reader has to tell the two layouts apart.
    ExpectTitles({
        {"RIFF INFO after an odd chunk", Wave(Chunk("junk", Audio(7)) + info), "Wave Title"},
        {"RIFF INFO after the data chunk", Wave("") + info, "Wave Title"},
        {"RIFF with an ID3v2 chunk", Wave(Chunk("id3 ", Tag(3, Frame(3, "TIT2", Bytes(1, '\0') + "In a chunk")))),
         "In a chunk"},
        {"RIFF without INFO", Wave(""), ""},
        {"MP4", Mp4(Box("meta", Be(0, 4) + kHdlr + Ilst(Be(1, 4) + Be(0, 4) + "M4A Title"))), "M4A Title"},
        {"MP4 in UTF-16BE", Mp4(Box("meta", Be(0, 4) + kHdlr + Ilst(Be(2, 4) + Be(0, 4) + Bytes("\0W\0i\0d\0e", 8)))),
         "Wide"},
        {"QuickTime's meta without a version", Mp4(Box("meta", kHdlr + Ilst(Be(1, 4) + Be(0, 4) + "QT"))), "QT"},
        {"MP4 with a 64-bit box size", Box("ftyp", "M4A " + Be(0, 4)) + Be(1, 4) + "moov" + Be(16 + large.size(), 8) + large,
         "Large"},
        {"MP4 without a title", Mp4(Box("meta", Be(0, 4) + kHdlr + Box("ilst", ""))), ""},
    });
}

// Two outcomes are fixed here for sizes that run past the end. An ID3v2 frame, a FLAC block or a
// RIFF chunk is clipped to the bytes present, hence "Cut", "x" and "Big". A length inside a Vorbis
// comment that exceeds its packet gives no title.
TEST(TitleTag, DamagedAndHostileFilesGiveNoTitleAndNoTrouble) {
    const Bytes mp3 = Audio(300);
    // The cut at 120 falls inside the title: the first page takes 27 + 1 + 30 = 58 bytes, the next
    // packet starts at 86, and its field text at 116, so only "TITL" is left.
    ExpectTitles({
        {"empty", "", ""},
        {"a text", "This is a text, not a sound.\n", ""},
        {"ID3v2 header alone", "ID3\x03", ""},
        {"ID3v2 of an unknown version", "ID3\x05" + Bytes(2, '\0') + Syncsafe(20) + Frame(3, "TIT2", "\0x"s), ""},
        {"ID3v2 tag size beyond the file", "ID3\x03" + Bytes(2, '\0') + Syncsafe(0x0FFFFFFF) + Frame(3, "TPE1", "\0A"s), ""},
        {"ID3v2 title frame size beyond the file", Tag(3, "TIT2" + Be(0x7FFFFFFF, 4) + Bytes(2, '\0') + "\0Cut"s) + mp3,
         "Cut"},
        {"ID3v2 unsynchronised, 256 MB claimed", "ID3\x03\x00\x80"s + Syncsafe(0x0FFFFFFF) + Frame(3, "TIT2", "\0U"s), "U"},
        {"ID3v2 extended header past the tag", Tag(3, Be(0xFFFFFFF0, 4) + Frame(3, "TIT2", "\0x"s), 0x40) + mp3, ""},
        {"ID3v2 unknown text encoding", Tag(3, Frame(3, "TIT2", "\x09x")) + mp3, ""},
        {"Ogg page lacing past the end", "OggS\0\x02"s + Le(0, 8) + Le(1, 4) + Le(0, 4) + Le(0, 4) + "\x05\xFF\xFF",
         ""},
        {"Ogg comment packet cut short", Concat(OggPages({7, {kVorbisId, VorbisTags({"TITLE=Whole"})}})).substr(0, 120),
         ""},
        {"Vorbis comment count and length beyond the packet",
         Ogg({7, {kVorbisId, "\x03vorbis" + Le(0, 4) + Le(0xFFFFFFFF, 4) + Le(0xFFFFFFF0, 4) + "TITLE=x"}}), ""},
        {"Vorbis vendor length beyond the packet", Ogg({7, {kVorbisId, "\x03vorbis" + Le(0xFFFFFFFF, 4)}}), ""},
        {"FLAC block size beyond the file: the block to the end",
         "fLaC" + FlacBlock(0, "") + "\x04\xFF\xFF\xFF" + VorbisComment({"TITLE=x"}), "x"},
        {"RIFF chunk sizes of 4 GB", "RIFF" + Le(0xFFFFFFFF, 4) + "WAVE" + "LIST" + Le(0xFFFFFFFF, 4) + "INFO" + "INAM" +
                                         Le(0xFFFFFFFF, 4) + "Big",
         "Big"},
        {"MP4 box of size 0 and one too small", Box("ftyp", "") + Be(0, 4) + "moov" + Be(3, 4) + "udta", ""},
        {"MP4 64-bit box size beyond the file", Box("ftyp", "") + Be(1, 4) + "moov" + Be(~0ull, 8), ""},
        // The title's box claims a 64-bit size, but its parent ends 12 bytes
        // after its start: what follows is no part of it.
        {"MP4 64-bit box whose parent ends inside its header",
         Mp4(Box("meta", Be(0, 4) + kHdlr + Box("ilst", Box("\xA9nam", Be(1, 4) + "data" + Be(0, 4))))) + Be(100, 4) +
             Be(1, 4) + Be(0, 4) + "Garbage",
         ""},
    });
}

TEST(TitleTag, ALongTitleIsCutWhereACharacterEnds) {
    // The single "a" puts every é at an odd offset, so the limit of 4096 bytes falls between the
    // two bytes of one. The title must then end at 4095 bytes, which is "a" and 2047 whole
    // characters; without the "a" the limit would fall on a boundary and prove nothing.
    Bytes long8 = "a";
    for (int i = 0; i < 3000; ++i) long8 += "\xC3\xA9";
    const std::string cut8 = long8.substr(0, kMaxTitleBytes - 1);  // the 4096th byte starts an é
    const std::string title = TitleTagOfBytes(Flac(VorbisComment({"TITLE=" + long8})));
    EXPECT_EQ(title, cut8);
    EXPECT_EQ(TitleTagOfBytes(Tag(4, Frame(4, "TIT2", "\x03" + long8)) + Audio(100)), cut8);
}

class TitleTagFile : public ::testing::Test {
protected:
    static std::string Write(const std::filesystem::path& path, const Bytes& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        const auto utf8 = path.u8string();
        // Copying by iterators works whether u8string gives a std::string or, from C++20 on, a
        // std::u8string.
        return std::string(utf8.begin(), utf8.end());
    }
    corvina::testing::TempDir dir{"tags"};
};

TEST_F(TitleTagFile, ReadsAFileByItsUtf8Name) {
    const std::string path = Write(dir.path() / std::filesystem::path(u8"Café ♪.ogg"),
                                   Ogg({7, {kVorbisId, VorbisTags({"TITLE=Named"}), Audio(200)}}));
    EXPECT_EQ(ReadTitleTag(path), "Named");
    // The only title is in the last 128 bytes, behind 3 MiB of filler and an ID3v2 tag without
    // one, so reading just the start of the file would miss it.
    EXPECT_EQ(ReadTitleTag(Write(dir.path() / "large.mp3", Tag(3, Frame(3, "TPE1", "\0A"s)) + Audio(3 << 20) +
                                                               Id3v1("At the end"))),
              "At the end");
}

TEST_F(TitleTagFile, WhatIsNotARegularFileIsNotRead) {
    EXPECT_EQ(ReadTitleTag(dir / "missing.ogg"), "");
    std::filesystem::create_directory(dir.path() / "folder.ogg");
    EXPECT_EQ(ReadTitleTag(dir / "folder.ogg"), "");
    // The name is not valid UTF-8; the answer must be an empty title and not an exception from the
    // path conversion.
    EXPECT_EQ(ReadTitleTag(std::string("bad\xFF\xFE name.ogg")), "");
#ifndef _WIN32
    // A FIFO would block the reader for good.
    ASSERT_EQ(mkfifo((dir / "fifo.ogg").c_str(), 0600), 0);
    // Nothing opens the FIFO for writing, so an ordinary open for reading would hang the test here
    // instead of failing it.
    EXPECT_EQ(ReadTitleTag(dir / "fifo.ogg"), "");
#endif
}

#ifdef CORVINA_SOX
TEST_F(TitleTagFile, ReadsWhatSoxWrites) {
    // Files from a real encoder check the reader against something other than this file's own
    // writers, with a title that is not pure ASCII.
    for (const char* name : {"tone.ogg", "tone.flac", "tone.mp3"}) {
        std::string why;
        ASSERT_TRUE(corvina::testing::MakeTone(dir / name, 0.2, "Sox \xC3\xA9t\xC3\xA9", &why)) << why;
        EXPECT_EQ(ReadTitleTag(dir / name), "Sox \xC3\xA9t\xC3\xA9") << name;
    }
    std::string why;
    ASSERT_TRUE(corvina::testing::MakeTone(dir / "plain.wav", 0.2, "", &why)) << why;
    EXPECT_EQ(ReadTitleTag(dir / "plain.wav"), "");
}
#endif

}  // namespace
