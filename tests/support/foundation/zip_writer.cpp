// fixture::MakeZip: writes the ZIP archives the file-system tests read, in
// process. The records are those Python's zipfile writes for members given as
// ZipInfo records: no extra fields, no data descriptors, the time stamp of
// 1 January 1980, created on Unix with mode 0600, version 2.0 (4.6 for
// bzip2).
#include "foundation/fs_fixture.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>

namespace fixture {
namespace {

constexpr uint16_t kStored = 0, kDeflated = 8, kBzip2 = 12;
constexpr uint16_t kDosDate = 1 << 5 | 1, kDosTime = 0;
constexpr uint16_t kMadeOnUnix = 3 << 8 | 20;
constexpr uint32_t kOwnerReadWrite = 0600u << 16;  // the external attributes: Unix mode rw-------

void Put16(std::string& out, uint32_t value)
{
    out += char(value & 0xff);
    out += char(value >> 8 & 0xff);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// Raw deflate at zlib's default level, as zipfile compresses.
bool Deflate(const std::string& data, std::string& packed)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    packed.resize(deflateBound(&stream, uLong(data.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return done;
}

// The method's id and the member's bytes as the archive holds them. A bzip2
// member keeps its bytes as they are: the file systems list such a member
// but never open it.
bool Pack(const t_member& member, uint16_t& method, std::string& packed)
{
    if (member.method == "stored" || member.method == "bzip2") {
        method = member.method == "stored" ? kStored : kBzip2;
        packed = member.data;
        return true;
    }
    method = kDeflated;
    return member.method == "deflated" && Deflate(member.data, packed);
}

// The fields a local header and a central-directory entry share, from the
// version needed on.
void PutCommon(std::string& out, uint16_t method, uint32_t crc, const std::string& packed, const t_member& member)
{
    Put16(out, method == kBzip2 ? 46 : 20);
    Put16(out, 0);  // flags
    Put16(out, method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, crc);
    Put32(out, uint32_t(packed.size()));
    Put32(out, uint32_t(member.data.size()));
    Put16(out, uint32_t(member.name.size()));
    Put16(out, 0);  // extra field
}

}  // namespace

bool MakeZip(const std::string& archive, const std::vector<t_member>& members)
{
    if (members.size() > 0xffff)
        return false;
    std::string bytes, central;
    for (const t_member& member : members) {
        uint16_t method = kStored;
        std::string packed;
        if (!Pack(member, method, packed) || packed.size() > 0xffffffffu || member.name.size() > 0xffff)
            return false;
        const uint32_t crc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(member.data.data()), member.data.size()));
        const uint32_t offset = uint32_t(bytes.size());
        Put32(bytes, 0x04034b50);
        PutCommon(bytes, method, crc, packed, member);
        bytes += member.name;
        bytes += packed;

        Put32(central, 0x02014b50);
        Put16(central, kMadeOnUnix);
        PutCommon(central, method, crc, packed, member);
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, kOwnerReadWrite);
        Put32(central, offset);
        central += member.name;
    }
    const uint32_t central_at = uint32_t(bytes.size());
    bytes += central;
    Put32(bytes, 0x06054b50);
    Put16(bytes, 0);  // this disk
    Put16(bytes, 0);  // the directory's disk
    Put16(bytes, uint32_t(members.size()));
    Put16(bytes, uint32_t(members.size()));
    Put32(bytes, uint32_t(central.size()));
    Put32(bytes, central_at);
    Put16(bytes, 0);  // comment
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

}  // namespace fixture
