// What LargePageMemory and ByteChunk are on every system; the blocks themselves come from
// platform/posix/LargePages.cpp or platform/windows/LargePages.cpp.
#include "platform/LargePages.h"

LargePageMemory &LargePageMemory::instance()
{
    static LargePageMemory memory;
    return memory;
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
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
}
