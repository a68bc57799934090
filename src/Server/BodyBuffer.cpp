#include "Server/BodyBuffer.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace quorvelin {

namespace {

struct Block {
    char* data;
    std::size_t capacity;
};

// Under the address sanitizer a kept block is out of bounds until a buffer takes it again, so that a
// view into a body whose buffer let go of it is caught as if the memory had been freed.
void markKept(const Block& block) {
#if defined(__SANITIZE_ADDRESS__)
    __asan_poison_memory_region(block.data, block.capacity);
#else
    static_cast<void>(block);
#endif
}

void markTaken(const Block& block) {
#if defined(__SANITIZE_ADDRESS__)
    __asan_unpoison_memory_region(block.data, block.capacity);
#else
    static_cast<void>(block);
#endif
}

// Blocks let go of and not yet taken again, oldest first.
class KeptBlocks {
public:
    KeptBlocks() { m_blocks.reserve(kMostBlocks + 1); }

    // The smallest block that holds `size` bytes without leaving more than half of itself unused; of
    // equal ones the last given back, whose bytes are the likeliest to be in a cache still.
    std::optional<Block> take(std::size_t size) {
        const std::lock_guard lock(m_mutex);
        auto best = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->capacity >= size && it->capacity / 2 <= size &&
                (best == m_blocks.end() || it->capacity <= best->capacity)) {
                best = it;
            }
        }
        if (best == m_blocks.end()) {
            return std::nullopt;
        }
        const Block block = *best;
        m_blocks.erase(best);
        m_bytes -= block.capacity;
        markTaken(block);
        return block;
    }

    void give(Block block) noexcept {
        const std::lock_guard lock(m_mutex);
        // Room for one more was reserved, so this never allocates.
        markKept(block);
        m_blocks.push_back(block);
        m_bytes += block.capacity;
        std::size_t over = 0;
        for (; m_bytes > BodyBuffer::kKeptBytes; ++over) {
            m_bytes -= m_blocks[over].capacity;
            markTaken(m_blocks[over]);
            ::operator delete(m_blocks[over].data);
        }
        m_blocks.erase(m_blocks.begin(), m_blocks.begin() + static_cast<std::ptrdiff_t>(over));
    }

    std::size_t bytes() {
        const std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    // Every kept block has at least kKeptFrom bytes.
    static constexpr std::size_t kMostBlocks = BodyBuffer::kKeptBytes / BodyBuffer::kKeptFrom;

    std::mutex m_mutex;
    std::vector<Block> m_blocks;
    std::size_t m_bytes = 0;
};

// Never destroyed: a buffer in a static may let go of its block after every other static is gone.
KeptBlocks& kept() {
    static auto* blocks = new KeptBlocks;
    return *blocks;
}

bool isKept(std::size_t capacity) {
    return capacity >= BodyBuffer::kKeptFrom && capacity <= BodyBuffer::kKeptUpTo;
}

} // namespace

BodyBuffer::BodyBuffer(std::size_t size) {
    if (size == 0) {
        return;
    }
    std::optional<Block> block;
    if (isKept(size)) {
        block = kept().take(size);
    }
    if (!block) {
        block = Block{static_cast<char*>(::operator new(size)), size};
    }
    m_data = block->data;
    m_capacity = block->capacity;
    m_size = size;
}

BodyBuffer::BodyBuffer(std::string_view bytes, Copy)
    : BodyBuffer(bytes.size()) {
    if (!bytes.empty()) {
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
}

BodyBuffer::BodyBuffer(const BodyBuffer& other)
    : BodyBuffer(other.view(), Copy{}) {}

BodyBuffer::BodyBuffer(BodyBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0)) {}

BodyBuffer& BodyBuffer::operator=(const BodyBuffer& other) {
    if (this != &other) {
        *this = BodyBuffer(other.view());
    }
    return *this;
}

BodyBuffer& BodyBuffer::operator=(BodyBuffer&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

BodyBuffer::~BodyBuffer() {
    release();
}

std::size_t BodyBuffer::keptBytes() {
    return kept().bytes();
}

void BodyBuffer::release() noexcept {
    if (m_data == nullptr) {
        return;
    }
    if (isKept(m_capacity)) {
        kept().give(Block{m_data, m_capacity});
    } else {
        ::operator delete(m_data);
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

} // namespace quorvelin
