// LargePageMemory's blocks on Windows: from the heap. Large pages there need a privilege
// ("Lock pages in memory") that ordinary users do not have.
#include "platform/LargePages.h"

void *LargePageMemory::do_allocate(size_t bytes, size_t alignment)
{
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
}

void LargePageMemory::do_deallocate(void *block, size_t bytes, size_t alignment)
{
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
}
