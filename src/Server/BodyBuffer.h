#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace quorvelin {

// The bytes of one request body: one contiguous block of a fixed size. A buffer made for a size
// leaves its bytes unset, so the socket's writes are the first ones. The blocks of large bodies are
// taken back when their buffer lets go of them, on whichever thread, and handed to the next buffer of
// about their size: their pages stay mapped, where a fresh large block would fault in and zero every
// page again for each body.
class BodyBuffer {
public:
    // Blocks from this size up are kept for later buffers.
    static constexpr std::size_t kKeptFrom = std::size_t{64} * 1024;
    // Larger blocks are given back to the system at once.
    static constexpr std::size_t kKeptUpTo = std::size_t{16} * 1024 * 1024;
    // At most this many bytes of blocks wait for a buffer, the oldest going first: enough for sixteen
    // one-megabyte bodies at once, or two of ten megabytes, without holding much more after a burst.
    static constexpr std::size_t kKeptBytes = std::size_t{32} * 1024 * 1024;

    BodyBuffer() = default;
    // `size` bytes, not initialised. Throws std::bad_alloc when there is no memory for them.
    explicit BodyBuffer(std::size_t size);
    // A copy of `bytes`: any text, so a request can be written as a literal.
    template <typename Bytes>
    requires std::is_convertible_v<const Bytes&, std::string_view> BodyBuffer(const Bytes& bytes)
        : BodyBuffer(std::string_view(bytes), Copy{}) {}
    BodyBuffer(const BodyBuffer& other);
    BodyBuffer(BodyBuffer&& other) noexcept;
    BodyBuffer& operator=(const BodyBuffer& other);
    BodyBuffer& operator=(BodyBuffer&& other) noexcept;
    ~BodyBuffer();

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::string_view view() const { return {m_data, m_size}; }
    operator std::string_view() const { return view(); }

    bool operator==(const BodyBuffer& other) const { return view() == other.view(); }
    template <typename Bytes>
    requires std::is_convertible_v<const Bytes&, std::string_view>
    bool operator==(const Bytes& bytes) const { return view() == std::string_view(bytes); }

    // The size of the blocks that wait for a buffer now, for tests.
    static std::size_t keptBytes();

private:
    struct Copy {};
    BodyBuffer(std::string_view bytes, Copy);
    void release() noexcept;

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace quorvelin
