#pragma once

#include "UI/Json/JSONNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The block that a JSONDocument shares among its copies; private to the reader and the node.
namespace quorvelin::json_detail {

inline constexpr std::uint32_t kNone = UINT32_MAX;

struct NodeData {
    std::uint32_t parent = kNone;
    std::uint32_t end = 0;
    std::uint32_t childCount = 0;
    std::uint32_t position = 0;
    // Scalars: the literal's bytes in Storage::text (booleans and null need none).
    std::uint32_t literalOffset = 0;
    std::uint32_t literalLength = 0;
    // Object members: the decoded name's bytes in Storage::text.
    std::uint32_t keyOffset = 0;
    std::uint32_t keyLength = 0;
    // Containers: their path in Storage::paths; scalars: kNone.
    std::uint32_t path = kNone;
    std::uint16_t depth = 0;
    JSONNode::Kind kind = JSONNode::Kind::null;
    bool inArray = false;
    bool isLast = true;
    // Booleans: true or false.
    bool truth = false;
};

// Paths as chains of pieces, each piece starting at a "." or "[" (the first is "$"). Cutting every
// path text before each "." and "[" gives one sequence of pieces per text, so interning (parent,
// piece) pairs gives equal ids exactly to equal texts.
class PathTable {
public:
    std::uint32_t intern(std::uint32_t parent, std::string_view piece);
    std::string text(std::uint32_t id) const;
    std::size_t size() const { return m_entries.size(); }
    std::size_t footprint() const;

private:
    struct Entry {
        std::uint32_t parent;
        std::uint32_t offset;
        std::uint32_t length;
        std::size_t hash;
    };
    static std::size_t hashOf(std::uint32_t parent, std::string_view piece);
    std::string_view piece(const Entry& entry) const { return {m_bytes.data() + entry.offset, entry.length}; }
    void grow();

    std::vector<Entry> m_entries;
    std::string m_bytes;
    // Open addressing over m_entries; kNone marks a free slot. Its size is a power of two.
    std::vector<std::uint32_t> m_slots;
};

struct Storage {
    std::vector<NodeData> nodes;
    std::string text;
    PathTable paths;
};

} // namespace quorvelin::json_detail
