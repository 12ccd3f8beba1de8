// The VST 3 preset file (.vstpreset) that hosts exchange plug-in settings
// in, little-endian throughout: a header of the four bytes "VST3", an int32
// version (1), the processor's class identifier as 32 ASCII hex digits and
// the int64 offset of the chunk list; then the chunks' data; then the list:
// "List", an int32 count, and per chunk a four-byte ID, an int64 offset and
// an int64 size. The processor's component state goes in a "Comp" chunk,
// the controller's own state in a "Cont" chunk.
//
// This is the byte format only; what goes into the chunks comes from the
// plug-in's getState calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int32_t presetVersion = 1;
constexpr size_t presetHeaderSize = 48;        // "VST3", version, 32 digits, list offset
constexpr size_t presetListEntrySize = 20;     // ID, offset, size
constexpr const char* presetComponentChunk = "Comp";
constexpr const char* presetControllerChunk = "Cont";

struct PresetChunk {
    std::string id;  // four characters
    std::vector<uint8_t> data;
};

// Where a chunk lies in a file, as its list entry says.
struct PresetChunkEntry {
    std::string id;
    int64_t offset = 0;
    int64_t size = 0;
};

struct PresetContents {
    int32_t version = 0;
    std::string classId;  // the 32 characters of the header, as written
    int64_t listOffset = 0;
    std::vector<PresetChunkEntry> entries;
    std::vector<PresetChunk> chunks;  // the entries' data, in list order
};

// A preset of class classId (32 hex digits) holding the chunks in order.
std::vector<uint8_t> presetBytes(const std::string& classId, const std::vector<PresetChunk>& chunks);

// Reads a preset's header and chunk list and takes each chunk's data. False
// with why in *error when the bytes are not a preset of version 1 whose
// class identifier is 32 hex digits and whose list and chunks lie within
// them; which chunks it holds is left to the caller.
bool parsePreset(const std::vector<uint8_t>& bytes, PresetContents* out, std::string* error);

// The first chunk with the ID, or null.
const PresetChunk* findPresetChunk(const PresetContents& p, const char* id);

// Two identifiers in hex alike, whatever the case of their letters.
bool sameClassId(const std::string& a, const std::string& b);

}  // namespace host
