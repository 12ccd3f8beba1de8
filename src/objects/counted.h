// Shared conventions of the module's counted objects: one heap block that
// begins with one table pointer per interface, followed by the reference count.
//
// The count is changed with atomic read-modify-write operations, because hosts
// call addRef and release on one object from several threads; a plain counter
// could lose an update and then free the block twice or never.
#pragma once

#include <cstdint>

// The block that starts k pointer widths before an interface pointer.
template <typename Object>
inline Object* counted_block_from(void* interfacePtr, int k) {
    return reinterpret_cast<Object*>(static_cast<char*>(interfacePtr) - k * static_cast<int>(sizeof(void*)));
}

inline uint32_t counted_add_ref(uint32_t* count) {
    return __atomic_add_fetch(count, 1u, __ATOMIC_RELAXED);
}

// Returns the new count; the caller frees the block when it is 0. The
// acquire-release order makes every earlier use of the object by other
// threads happen before the free.
inline uint32_t counted_release(uint32_t* count) {
    return __atomic_sub_fetch(count, 1u, __ATOMIC_ACQ_REL);
}
