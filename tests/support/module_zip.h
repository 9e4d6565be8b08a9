// Zips of sibling modules as a packer writes them, for the checks that read them: local entries
// (stored or deflated, sizes before the bytes or in a data descriptor after them), the central
// directory and its end record.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Builds a zip archive in memory as a byte string. ZipOf walks the entries once and grows two
// strings side by side: the local entries, and the central directory that repeats each entry's
// metadata with its offset. The directory and the end record are appended after the loop, when
// their position and size are known. The helpers in zipdetail write little-endian integers and
// compress.
struct ZipEntry {
    std::string name;
    std::string bytes;
    bool deflate = false;
    bool sizesAfter = false;  // the local header leaves CRC and sizes to a data descriptor
};

namespace zipdetail {

// Low byte first, so 0x0304 is written as 04 03; bits above the sixteenth are dropped without
// notice.
inline void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

inline std::string Deflate(const std::string& bytes) {
    z_stream stream{};
    // Negative window bits make zlib write a raw deflate stream, without the zlib header and
    // checksum that a zip entry must not contain.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // With room for the worst case, one deflate call with Z_FINISH can take the whole input; the
    // string is then cut to the bytes written.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace zipdetail

// The whole zip of `entries`, in order.
inline std::string ZipOf(const std::vector<ZipEntry>& entries) {
    using zipdetail::Put16;
    using zipdetail::Put32;
    std::string zip;
    std::string central;
    for (const ZipEntry& entry : entries) {
        const std::string packed = entry.deflate ? zipdetail::Deflate(entry.bytes) : entry.bytes;
        // The CRC covers the uncompressed bytes, even when the entry is deflated.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size())));
        // Bit 3 of the flags announces the data descriptor; the 8 in the next line is the deflate
        // method, unrelated to it.
        const std::uint32_t flags = entry.sizesAfter ? 8 : 0;
        const std::uint32_t method = entry.deflate ? 8 : 0;
        // Taken before the local header is appended, since the directory must point at the
        // header's signature.
        const auto offset = static_cast<std::uint32_t>(zip.size());
        zip += "PK\x03\x04";
        Put16(zip, 20);
        Put16(zip, flags);
        Put16(zip, method);
        Put32(zip, 0);  // time and date
        Put32(zip, entry.sizesAfter ? 0 : crc);
        Put32(zip, entry.sizesAfter ? 0 : static_cast<std::uint32_t>(packed.size()));
        Put32(zip, entry.sizesAfter ? 0 : static_cast<std::uint32_t>(entry.bytes.size()));
        Put16(zip, static_cast<std::uint32_t>(entry.name.size()));
        Put16(zip, 0);
        zip += entry.name;
        zip += packed;
        if (entry.sizesAfter) {
            zip += "PK\x07\x08";
            Put32(zip, crc);
            Put32(zip, static_cast<std::uint32_t>(packed.size()));
            Put32(zip, static_cast<std::uint32_t>(entry.bytes.size()));
        }
        central += "PK\x01\x02";
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, method);
        Put32(central, 0);
        // The directory carries the real CRC and sizes even when the local header holds zeros.
        Put32(central, crc);
        Put32(central, static_cast<std::uint32_t>(packed.size()));
        Put32(central, static_cast<std::uint32_t>(entry.bytes.size()));
        Put16(central, static_cast<std::uint32_t>(entry.name.size()));
        Put16(central, 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, 0);  // external attributes
        Put32(central, offset);
        central += entry.name;
    }
    // For one stored entry "a" holding "hi" this is 30 + 1 + 2 = 33, or 49 with the 16-byte
    // descriptor.
    const auto centralOffset = static_cast<std::uint32_t>(zip.size());
    zip += central;
    zip += "PK\x05\x06";
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<std::uint32_t>(entries.size()));
    Put16(zip, static_cast<std::uint32_t>(entries.size()));
    Put32(zip, static_cast<std::uint32_t>(central.size()));
    Put32(zip, centralOffset);
    Put16(zip, 0);
    return zip;
}

}  // namespace testsupport
