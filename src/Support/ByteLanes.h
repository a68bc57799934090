#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvelin::lanes {

// Sixteen bytes at a time in the machine's vector registers (SSE2 on x86-64, NEON on ARM); a comparison
// gives a lane of all ones where it holds. For scans that want no run-time CPU dispatch.
using Bytes = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Bytes);

inline Bytes load(const unsigned char* p) {
    Bytes v;
    std::memcpy(&v, p, kLanes);
    return v;
}

// The lanes as two words, the first bytes in memory order in the first.
template <typename Lanes> void halves(Lanes lanes, std::uint64_t (&out)[2]) {
    static_assert(sizeof(Lanes) == sizeof out);
    std::memcpy(out, &lanes, sizeof out);
}

template <typename Lanes> bool anyLane(Lanes lanes) {
    std::uint64_t h[2];
    halves(lanes, h);
    return (h[0] | h[1]) != 0;
}

} // namespace quorvelin::lanes
