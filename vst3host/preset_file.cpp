/*
 * Builds a preset as one byte vector and takes one apart again. presetBytes writes header, chunk
 * data and list in file order, then goes back to fill in the list's offset. parsePreset follows
 * that offset to the list and the list to the chunks, checking each position and length before it
 * reads there. Both handle integers byte by byte, so the machine's own byte order does not matter.
 */
#include "vst3host/preset_file.h"

#include <cctype>
#include <cstring>

namespace host {

namespace {

// Lowest byte first: 48 in four bytes is written as 30 00 00 00 in hex.
void putInt(std::vector<uint8_t>* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The caller makes sure that at + bytes lies within in. Each byte is widened before the shift,
// since shifting an int by 32 or more is undefined.
uint64_t getInt(const std::vector<uint8_t>& in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in[at + i]) << (8 * i);
    return v;
}

// A four-character ID as text a user can read ("Comp", or hex when it holds
// other bytes).
std::string idText(const std::vector<uint8_t>& in, size_t at) {
    // One unprintable byte turns the whole ID into hex: the bytes 01 00 00 00 give "0x01000000".
    std::string id(reinterpret_cast<const char*>(&in[at]), 4);
    for (char c : id) {
        if (!std::isprint(static_cast<unsigned char>(c))) {
            static const char digits[] = "0123456789ABCDEF";
            std::string hex = "0x";
            for (size_t i = 0; i < 4; ++i) {
                hex += digits[in[at + i] >> 4];
                hex += digits[in[at + i] & 15];
            }
            return hex;
        }
    }
    return id;
}

}  // namespace

std::vector<uint8_t> presetBytes(const std::string& classId, const std::vector<PresetChunk>& chunks) {
    std::vector<uint8_t> out;
    out.insert(out.end(), {'V', 'S', 'T', '3'});
    putInt(&out, static_cast<uint32_t>(presetVersion), 4);
    std::string id = classId;
    // A shorter identifier is filled up with zeros and a longer one cut, so the header keeps its
    // fixed size.
    id.resize(32, '0');
    out.insert(out.end(), id.begin(), id.end());
    // This is byte 40 (4 + 4 + 32). The eight zeros hold the place until the chunks are in and the
    // list's position is known.
    const size_t listOffsetAt = out.size();
    putInt(&out, 0, 8);
    std::vector<PresetChunkEntry> entries;
    for (const PresetChunk& c : chunks) {
        // The offset is taken before the data goes in: a first chunk of 10 bytes lies at 48, the
        // next one at 58.
        entries.push_back({c.id, static_cast<int64_t>(out.size()), static_cast<int64_t>(c.data.size())});
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    const uint64_t listOffset = out.size();
    for (int i = 0; i < 8; ++i) out[listOffsetAt + i] = static_cast<uint8_t>(listOffset >> (8 * i));
    out.insert(out.end(), {'L', 'i', 's', 't'});
    putInt(&out, entries.size(), 4);
    for (const PresetChunkEntry& e : entries) {
        std::string chunkId = e.id;
        // The padding is part of the ID in the file: "AB" is read back as "AB" with two spaces.
        chunkId.resize(4, ' ');
        out.insert(out.end(), chunkId.begin(), chunkId.end());
        putInt(&out, static_cast<uint64_t>(e.offset), 8);
        putInt(&out, static_cast<uint64_t>(e.size), 8);
    }
    return out;
}

// error must point to a string here. When a later check fails, *out keeps what was read up to
// then.
bool parsePreset(const std::vector<uint8_t>& in, PresetContents* out, std::string* error) {
    *out = PresetContents();
    // The size test comes first because memcmp reads four bytes.
    if (in.size() < 4 || std::memcmp(in.data(), "VST3", 4) != 0) {
        *error = "is not a VST 3 preset: it does not begin with \"VST3\"";
        return false;
    }
    if (in.size() < presetHeaderSize) {
        *error = "is cut short: " + std::to_string(in.size()) + " bytes, less than the " +
                 std::to_string(presetHeaderSize) + " of a VST 3 preset's header";
        return false;
    }
    out->version = static_cast<int32_t>(getInt(in, 4, 4));
    if (out->version != presetVersion) {
        *error = "is a VST 3 preset of version " + std::to_string(out->version) + ", not of version " +
                 std::to_string(presetVersion) + ", the one this tool reads";
        return false;
    }
    out->classId.assign(reinterpret_cast<const char*>(&in[8]), 32);
    for (char c : out->classId) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            *error = "has no class identifier of 32 hex digits in its header";
            return false;
        }
    }
    const uint64_t size = in.size();
    const uint64_t listOffset = getInt(in, 40, 8);
    // The order matters: size - listOffset cannot wrap once listOffset is known to be no larger
    // than size. The 8 bytes are "List" and the count.
    if (listOffset < presetHeaderSize || listOffset > size || size - listOffset < 8) {
        *error = "names its chunk list at byte " + std::to_string(listOffset) + ", outside the file's " +
                 std::to_string(size) + " bytes";
        return false;
    }
    out->listOffset = static_cast<int64_t>(listOffset);
    if (std::memcmp(&in[listOffset], "List", 4) != 0) {
        *error = "has no chunk list (\"List\") at byte " + std::to_string(listOffset);
        return false;
    }
    const uint64_t count = getInt(in, listOffset + 4, 4);
    // Dividing the room avoids trusting a huge count in a product. With 96 bytes and the list at
    // 48, (96 - 48 - 8) / 20 allows 2 entries.
    if (count > (size - listOffset - 8) / presetListEntrySize) {
        *error = "lists " + std::to_string(count) + " chunks, more than its " + std::to_string(size) +
                 " bytes hold";
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = listOffset + 8 + i * presetListEntrySize;
        PresetChunkEntry e;
        e.id = idText(in, at);
        // The length is compared with the room left before the list, not added to the offset, so a
        // huge value cannot overflow past the check. With the list at 64, a chunk at 58 may have
        // at most 6 bytes; an empty chunk may even start at 64.
        const uint64_t offset = getInt(in, at + 4, 8), length = getInt(in, at + 12, 8);
        // The data lies between the header and the list.
        if (offset < presetHeaderSize || offset > listOffset || length > listOffset - offset) {
            *error = "has its \"" + e.id + "\" chunk of " + std::to_string(length) + " bytes at byte " +
                     std::to_string(offset) + ", outside the chunk data between byte " +
                     std::to_string(presetHeaderSize) + " and the list at byte " + std::to_string(listOffset);
            return false;
        }
        e.offset = static_cast<int64_t>(offset);
        e.size = static_cast<int64_t>(length);
        out->entries.push_back(e);
        out->chunks.push_back({e.id, std::vector<uint8_t>(in.begin() + static_cast<std::ptrdiff_t>(offset),
                                                          in.begin() + static_cast<std::ptrdiff_t>(offset + length))});
    }
    return true;
}

// The pointer leads into p and holds only while p and its chunks stay unchanged.
const PresetChunk* findPresetChunk(const PresetContents& p, const char* id) {
    for (const PresetChunk& c : p.chunks) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

bool sameClassId(const std::string& a, const std::string& b) {
    // Equal lengths let the loop index both strings by one counter.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace host
