/*
 * Reads and extends the comment block of a FLAC file, and converts between channel layouts and
 * speaker masks. libFLAC reaches the file through callbacks on a FileCursor, which keeps its own
 * position beside the caller's descriptor. Both comment functions load the metadata into a chain
 * and find the block with an iterator; adding edits the chain in memory and writes to the file
 * only once every comment has been accepted. The mask functions share one table, whose order is
 * the bit order.
 */
#include "soundfile/flac_comments.h"

#include <FLAC/metadata.h>
#include <sndfile.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/stream_spool.h"

namespace {

// libFLAC's callbacks on a FileCursor.
size_t readAt(void* to, size_t size, size_t count, FLAC__IOHandle h) {
    // The cursor counts bytes, libFLAC counts items of the given size: 10 bytes read with size 4
    // are reported as 2 items.
    return static_cast<FileCursor*>(h)->read(to, size * count) / size;
}

size_t writeAt(const void* from, size_t size, size_t count, FLAC__IOHandle h) {
    return static_cast<FileCursor*>(h)->write(from, size * count) / size;
}

int seekTo(FLAC__IOHandle h, FLAC__int64 offset, int whence) {
    return static_cast<FileCursor*>(h)->seek(offset, whence) ? 0 : -1;
}

FLAC__int64 tellAt(FLAC__IOHandle h) {
    return static_cast<FileCursor*>(h)->at;
}

int atEnd(FLAC__IOHandle h) {
    return static_cast<FileCursor*>(h)->atEnd();
}

// The close slot stays null: descriptors are closed by the code that holds them.
const FLAC__IOCallbacks callbacks = {readAt, writeAt, seekTo, tellAt, atEnd, nullptr};

// The chain's VORBIS_COMMENT block, or null.
FLAC__StreamMetadata* commentBlock(FLAC__Metadata_Chain* chain, FLAC__Metadata_Iterator* it) {
    FLAC__metadata_iterator_init(it, chain);
    do {
        if (FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            return FLAC__metadata_iterator_get_block(it);
        }
    } while (FLAC__metadata_iterator_next(it));
    return nullptr;
}

// SF_CHANNEL_MAP_* of each bit of a WAVE speaker mask, from bit 0.
const int speakerOfBit[] = {
    SF_CHANNEL_MAP_LEFT,           SF_CHANNEL_MAP_RIGHT,           SF_CHANNEL_MAP_CENTER,
    SF_CHANNEL_MAP_LFE,            SF_CHANNEL_MAP_REAR_LEFT,       SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,      SF_CHANNEL_MAP_SIDE_RIGHT,      SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT, SF_CHANNEL_MAP_TOP_FRONT_CENTER, SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,  SF_CHANNEL_MAP_TOP_REAR_CENTER, SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};
constexpr int speakerBits = sizeof speakerOfBit / sizeof speakerOfBit[0];

}  // namespace

std::vector<std::string> flacComments(int fd, std::vector<std::string>* illegal) {
    std::vector<std::string> out;
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    FileCursor h{fd};
    if (chain != nullptr && it != nullptr && FLAC__metadata_chain_read_with_callbacks(chain, &h, callbacks)) {
        if (const FLAC__StreamMetadata* block = commentBlock(chain, it)) {
            const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) {
                const FLAC__StreamMetadata_VorbisComment_Entry& e = vc.comments[i];
                const bool legal = FLAC__format_vorbiscomment_entry_is_legal(e.entry, e.length);
                std::vector<std::string>* to = legal ? &out : illegal;
                // Copied by length, because the entry lives in the chain, which is deleted below.
                if (to != nullptr) to->emplace_back(reinterpret_cast<const char*>(e.entry), e.length);
            }
        }
    }
    if (it != nullptr) FLAC__metadata_iterator_delete(it);
    if (chain != nullptr) FLAC__metadata_chain_delete(chain);
    return out;
}

bool addFlacComments(int fd, const std::vector<std::string>& comments, std::string* error) {
    // SoundWriter::commit calls this for every format, and only FLAC output can have comments, so
    // other files must return here before libFLAC sees them.
    if (comments.empty()) return true;
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    bool ok = chain != nullptr && it != nullptr;
    FileCursor h{fd};
    ok = ok && FLAC__metadata_chain_read_with_callbacks(chain, &h, callbacks);
    FLAC__StreamMetadata* block = ok ? commentBlock(chain, it) : nullptr;
    if (ok && block == nullptr) {
        // No comments yet: a block of them after the last one.
        block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        while (FLAC__metadata_iterator_next(it)) {
        }
        // A successful insert hands the block to the chain; after a failed one it is still owned
        // here and must be deleted.
        ok = block != nullptr && FLAC__metadata_iterator_insert_block_after(it, block);
        if (!ok && block != nullptr) FLAC__metadata_object_delete(block);
    }
    for (const std::string& c : comments) {
        if (!ok) break;
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        entry.length = static_cast<FLAC__uint32>(c.size());
        // The entry only borrows the string's bytes; the true passed to the append below makes
        // libFLAC store its own copy.
        entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(c.data()));
        // Appended, not replacing one of the same name: a name may come
        // more than once (two PERFORMERs).
        if (!FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length)) {
            *error = "\"" + c.substr(0, 40) + (c.size() > 40 ? "...\"" : "\"") +
                     " is not a FLAC comment (NAME=value, with a name of printable ASCII other than '=')";
            ok = false;
        } else if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true)) {
            *error = "out of memory";
            ok = false;
        }
    }
    if (ok) {
        // Gathers the padding into one block at the end, where it can absorb the growth and spare
        // a full rewrite.
        FLAC__metadata_chain_sort_padding(chain);
        // The true here and in both writes lets padding be used; they must agree, because libFLAC
        // refuses a write that does not match this check.
        if (!FLAC__metadata_chain_check_if_tempfile_needed(chain, true)) {
            h.at = 0;
            ok = FLAC__metadata_chain_write_with_callbacks(chain, true, &h, callbacks);
        } else {
            // The comments do not fit in place: the whole file anew in a
            // temporary file, then copied back over it.
            const int spool = unnamedTemporaryFile(error);
            FileCursor t{spool};
            h.at = 0;
            ok = spool >= 0 &&
                 FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain, true, &h, callbacks, &t, callbacks);
            if (ok) {
                // t.at is where writing the temporary file ended, and becomes the file's length
                // after the copy. This path moves fd's own offset.
                ok = seekToStart(fd) && copyFileTo(spool, fd, "the FLAC file", error) &&
                     platform::truncateFile(fd, t.at);
            }
            if (spool >= 0) closeDescriptor(spool);
        }
    }
    // A reason set above is kept, so error has to be empty on entry for libFLAC's status to be
    // reported.
    if (!ok && error->empty()) {
        const FLAC__Metadata_ChainStatus status =
            chain != nullptr ? FLAC__metadata_chain_status(chain) : FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR;
        *error = status == FLAC__METADATA_CHAIN_STATUS_OK ? "libFLAC refused the comments"
                                                          : FLAC__Metadata_ChainStatusString[status];
    }
    if (it != nullptr) FLAC__metadata_iterator_delete(it);
    if (chain != nullptr) FLAC__metadata_chain_delete(chain);
    return ok;
}

// Left, right, LFE are bits 0, 1 and 3, giving 1 + 2 + 8 = 0xB. Right before left gives 0, as does
// a repeated speaker, since each bit must be higher than the last.
uint32_t speakerMaskOf(const std::vector<int>& channelMap) {
    uint32_t mask = 0;
    int lastBit = -1;
    for (int speaker : channelMap) {
        int bit = 0;
        while (bit < speakerBits && speakerOfBit[bit] != speaker) ++bit;
        // A mask names its speakers in the order of its bits.
        if (bit == speakerBits || bit <= lastBit) return 0;
        mask |= 1u << bit;
        lastBit = bit;
    }
    return mask;
}

std::vector<int> channelMapOf(uint32_t mask, int channels) {
    std::vector<int> map;
    for (int bit = 0; bit < speakerBits; ++bit) {
        if (mask & (1u << bit)) map.push_back(speakerOfBit[bit]);
    }
    // The count must match exactly: 0x3 fits two channels and gives an empty map for one. A bit
    // beyond the table also empties it, as that speaker cannot be named.
    if (static_cast<int>(map.size()) != channels || (mask >> speakerBits) != 0) map.clear();
    return map;
}
