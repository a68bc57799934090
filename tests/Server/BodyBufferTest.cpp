#include "Server/BodyBuffer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvelin {
namespace {

TEST(BodyBuffer, HoldsBytesLikeAString) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, BodyBuffer::kKeptFrom - 1,
                                   BodyBuffer::kKeptFrom, BodyBuffer::kKeptUpTo + 1}) {
        SCOPED_TRACE(size);
        std::string bytes(size, 'x');
        if (size > 0) {
            bytes.front() = '\0';
            bytes.back() = 'y';
        }
        const BodyBuffer buffer(std::string_view{bytes});
        EXPECT_EQ(buffer.size(), size);
        EXPECT_EQ(buffer.empty(), size == 0);
        EXPECT_TRUE(buffer == bytes);
        BodyBuffer copy = buffer;
        EXPECT_TRUE(copy == buffer);
        BodyBuffer moved = std::move(copy);
        EXPECT_TRUE(moved == bytes);
        EXPECT_TRUE(copy.empty());
        copy = moved;
        moved = BodyBuffer();
        EXPECT_TRUE(copy == bytes);
        EXPECT_TRUE(moved.empty());
    }
}

TEST(BodyBuffer, HandsALargeBlockToTheNextBufferOfAboutItsSize) {
    // A size no other test uses, so no block kept from elsewhere fits better.
    constexpr std::size_t kSize = (std::size_t{3} << 20) + 12345;
    const char* block = nullptr;
    {
        BodyBuffer first(kSize);
        block = first.data();
    }
    // Given back on another thread, as when the body was moved to a worker.
    {
        BodyBuffer second(kSize - 100);
        EXPECT_EQ(second.data(), block);
        std::thread([owned = std::move(second)]() mutable { owned = BodyBuffer(); }).join();
    }
    BodyBuffer smaller(kSize / 2 - 1);
    EXPECT_NE(smaller.data(), block);
    BodyBuffer half(kSize / 2);
    EXPECT_EQ(half.data(), block);
}

// One request after another at one size, with bodies held for a while by the log: the next buffer
// gets the block given back last.
TEST(BodyBuffer, OfEqualBlocksTakesTheOneGivenBackLast) {
    constexpr std::size_t kSize = (std::size_t{2} << 20) + 4321;
    auto first = std::make_unique<BodyBuffer>(kSize);
    auto second = std::make_unique<BodyBuffer>(kSize);
    const char* firstBlock = first->data();
    const char* secondBlock = second->data();
    first.reset();
    second.reset();
    BodyBuffer next(kSize);
    EXPECT_EQ(next.data(), secondBlock);
    BodyBuffer after(kSize);
    EXPECT_EQ(after.data(), firstBlock);
}

#if defined(__SANITIZE_ADDRESS__)
// A view that outlives its body's buffer reads a kept block, which the sanitizer reports like freed
// memory, though the block has not gone back to the system.
TEST(BodyBufferDeathTest, AViewIntoAKeptBlockIsCaught) {
    EXPECT_DEATH(
        {
            const char* view = nullptr;
            {
                const BodyBuffer body(std::string(BodyBuffer::kKeptFrom + 7, 'b'));
                view = body.data();
            }
            std::printf("%c", *static_cast<const volatile char*>(view));
        },
        "use-after-poison");
}
#endif

TEST(BodyBuffer, KeepsOnlyBlocksOfBodySizesUpToItsBound) {
    {
        BodyBuffer small(BodyBuffer::kKeptFrom - 1);
        BodyBuffer huge(BodyBuffer::kKeptUpTo + 1);
        const std::size_t before = BodyBuffer::keptBytes();
        small = BodyBuffer();
        huge = BodyBuffer();
        EXPECT_EQ(BodyBuffer::keptBytes(), before);
    }
    // Many large bodies at once: the blocks beyond the bound of kept bytes go back to the system.
    std::vector<BodyBuffer> many;
    for (std::size_t i = 0; i < BodyBuffer::kKeptBytes / BodyBuffer::kKeptUpTo + 3; ++i) {
        many.emplace_back(BodyBuffer::kKeptUpTo);
    }
    many.clear();
    EXPECT_GT(BodyBuffer::keptBytes(), BodyBuffer::kKeptBytes - BodyBuffer::kKeptUpTo);
    EXPECT_LE(BodyBuffer::keptBytes(), BodyBuffer::kKeptBytes);
}

} // namespace
} // namespace quorvelin
