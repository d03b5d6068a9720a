/*
 * Serves blocks of at least kLargePage bytes on Linux from their own anonymous mappings and all
 * others from the new/delete resource; freeing chooses its branch by size again, so the size
 * passed back must be the one allocated.
 */
#include "model/LargePages.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#ifdef __linux__
namespace {

size_t mappedSize(size_t bytes)
{
    // The mask rounds up only because kLargePage is a power of two: one byte over a large page
    // takes two.
    return (bytes + LargePageMemory::kLargePage - 1) & ~(LargePageMemory::kLargePage - 1);
}

} // namespace
#endif

LargePageMemory &LargePageMemory::instance()
{
    static LargePageMemory memory;
    return memory;
}

void *LargePageMemory::do_allocate(size_t bytes, size_t alignment)
{
#ifdef __linux__
    if (bytes >= kLargePage) {
        // Mapped with a large page's room to spare, so that the block can start on one.
        const size_t size = mappedSize(bytes);
        void *mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto *start = static_cast<char *>(mapped);
        auto *aligned = reinterpret_cast<char *>(
            (reinterpret_cast<quintptr>(start) + kLargePage - 1) & ~quintptr(kLargePage - 1));
        if (aligned > start)
            munmap(start, size_t(aligned - start));
        // aligned lies less than a large page past start, so this tail is never empty; the head
        // can be, and munmap rejects a zero length.
        munmap(aligned + size, size_t(start + kLargePage - aligned));
        // Only a hint: if refused, the block still works on ordinary pages.
        madvise(aligned, size, MADV_HUGEPAGE);
        return aligned;
    }
#endif
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
}

void LargePageMemory::do_deallocate(void *block, size_t bytes, size_t alignment)
{
#ifdef __linux__
    if (bytes >= kLargePage) {
        munmap(block, mappedSize(bytes));
        return;
    }
#endif
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
}

ByteChunk::ByteChunk(qsizetype capacity)
    : m_data(static_cast<char *>(LargePageMemory::instance().allocate(size_t(capacity), 1)))
    , m_capacity(capacity)
{
}

ByteChunk::~ByteChunk()
{
    release();
}

void ByteChunk::release()
{
    if (m_data)
        LargePageMemory::instance().deallocate(m_data, size_t(m_capacity), 1);
    // Cleared so that a second release, such as the destructor's, frees nothing.
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
}
