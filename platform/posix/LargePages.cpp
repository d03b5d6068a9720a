// LargePageMemory's blocks on POSIX systems: mapped on their own, marked for transparent huge
// pages where the system has them (Linux).
#include "platform/LargePages.h"

#include <new>

#include <sys/mman.h>

namespace {

size_t mappedSize(size_t bytes)
{
    return (bytes + LargePageMemory::kLargePage - 1) & ~(LargePageMemory::kLargePage - 1);
}

} // namespace

void *LargePageMemory::do_allocate(size_t bytes, size_t alignment)
{
    if (bytes < kLargePage)
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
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
    munmap(aligned + size, size_t(start + kLargePage - aligned));
#ifdef MADV_HUGEPAGE
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
    return aligned;
}

void LargePageMemory::do_deallocate(void *block, size_t bytes, size_t alignment)
{
    if (bytes < kLargePage) {
        std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
        return;
    }
    munmap(block, mappedSize(bytes));
}
