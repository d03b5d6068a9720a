#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <memory_resource>
#include <utility>

// Memory for what the program fills once and in bulk (the tree's store, the bytes of a map
// being read): blocks of 2 MB and more are mapped on their own and marked for large pages,
// where the system has them, so that filling fresh memory costs a fault every 2 MB instead of
// every 4 KB. Smaller blocks come from the heap, and on Windows every block does
// (platform/posix/LargePages.cpp, platform/windows/LargePages.cpp).
class LargePageMemory : public std::pmr::memory_resource
{
public:
    static constexpr size_t kLargePage = size_t(2) << 20;

    static LargePageMemory &instance();

private:
    void *do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void *block, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override
    {
        return this == &other;
    }
};

// A buffer of bytes of a fixed capacity from LargePageMemory, filled from its start.
class ByteChunk
{
public:
    explicit ByteChunk(qsizetype capacity);
    ByteChunk(ByteChunk &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_capacity(std::exchange(other.m_capacity, 0))
        , m_size(std::exchange(other.m_size, 0))
    {
    }
    ByteChunk &operator=(ByteChunk &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_size, other.m_size);
        return *this;
    }
    ByteChunk(const ByteChunk &) = delete;
    ByteChunk &operator=(const ByteChunk &) = delete;
    ~ByteChunk();

    char *data() { return m_data; }
    const char *constData() const { return m_data; }
    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    // The bytes up to size are in use (size <= capacity).
    void setSize(qsizetype size) { m_size = size; }
    QByteArrayView view() const { return {m_data, m_size}; }
    // Gives the memory back; the chunk is empty afterwards.
    void release();

private:
    char *m_data = nullptr;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
};
