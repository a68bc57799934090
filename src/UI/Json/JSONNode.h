#pragma once

#include "UI/Json/RoleText.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quorvelin {

namespace json_detail {
struct Storage;
}

// The identity of a container's path ("$.user.tags") as an index into its document's table of paths.
// Two containers whose paths are the same text (repeated member names, names holding "." or "[")
// have the same id, so they share one place in an expansion set. Only meaningful within the
// document that issued it.
enum class ContainerId : std::uint32_t {};
using ExpansionSet = std::unordered_set<ContainerId>;

// One value of a parsed document, for display: a cheap handle into a JSONDocument, valid while a
// copy of that document lives. Keys and literals are UTF-8; numbers keep their exact source text.
class JSONNode {
public:
    enum class Kind : std::uint8_t { object, array, string, number, boolean, null };

    // The node's path: "$" for the root, the parent's path + "." + the member name for a member,
    // the parent's path + "[" + position + "]" for an array item. Built on each call, so its cost
    // grows with the depth; views use containerId() instead.
    std::string id() const;
    // Absent for the root; the decoded member name, or the item's position in decimal.
    std::optional<std::string> key() const;
    Kind kind() const;
    int depth() const;
    bool inArray() const;
    // Decoded text for strings, source text for numbers, "true", "false", "null"; empty for
    // objects and arrays. May hold U+0000.
    std::string_view literal() const;
    bool isLast() const;
    // The member name of an object member (UTF-8); empty for the root and array items.
    std::string_view memberName() const;

    bool isContainer() const { return kind() == Kind::object || kind() == Kind::array; }
    std::size_t childCount() const;
    // The children in document order.
    class Children;
    Children children() const;
    // For containers only.
    ContainerId containerId() const;

    // "{ 1 key }", "{ N keys }", "[ 1 item ]", "[ N items ]"; empty for scalars.
    std::string summary() const;

    // Prints the node as a document, indented by its depth, two spaces a level, one value a line.
    // Stops appending after the piece that takes the count of user-perceived characters past
    // `limit`; `complete` is then false.
    struct Printed {
        RoleText text;
        bool complete = true;
    };
    Printed pretty(std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) const;

    // The ids of the containers to show open: the root always, then breadth first every container
    // whose children still fit within `budget` visible rows.
    static ExpansionSet defaultExpansion(const JSONNode& root, std::size_t budget);

    // `text` (UTF-8) as a quoted JSON string: \" \\ \n \r \t, other controls as \u00xx in lower
    // case, everything else unchanged.
    static std::string quote(std::string_view text);

    // The node's position in its document, in document order (the root is 0).
    std::uint32_t index() const { return m_index; }
    // The node one past its last descendant, in document order.
    std::uint32_t endIndex() const;
    static constexpr std::uint32_t kNoParent = UINT32_MAX;
    // The parent's index, or kNoParent for the root.
    std::uint32_t parentIndex() const;

private:
    friend class JSONDocument;
    JSONNode(const json_detail::Storage* storage, std::uint32_t index)
        : m_storage(storage)
        , m_index(index) {}

    const json_detail::Storage* m_storage;
    std::uint32_t m_index;
};

class JSONNode::Children {
public:
    class Iterator {
    public:
        JSONNode operator*() const { return JSONNode(m_storage, m_index); }
        Iterator& operator++();
        bool operator==(const Iterator&) const = default;

    private:
        friend class Children;
        Iterator(const json_detail::Storage* storage, std::uint32_t index)
            : m_storage(storage)
            , m_index(index) {}
        const json_detail::Storage* m_storage;
        std::uint32_t m_index;
    };
    Iterator begin() const { return {m_storage, m_first}; }
    Iterator end() const { return {m_storage, m_end}; }

private:
    friend class JSONNode;
    Children(const json_detail::Storage* storage, std::uint32_t first, std::uint32_t end)
        : m_storage(storage)
        , m_first(first)
        , m_end(end) {}
    const json_detail::Storage* m_storage;
    std::uint32_t m_first;
    std::uint32_t m_end;
};

// A parsed document: every node in document order in one block, so that it is built, walked, copied
// and destroyed without recursion, and paths are stored once per container as a chain of pieces
// (linear in the body, whatever its depth). Copies share the immutable nodes.
class JSONDocument {
public:
    JSONNode root() const { return JSONNode(m_storage.get(), 0); }
    std::size_t nodeCount() const;
    JSONNode node(std::uint32_t index) const { return JSONNode(m_storage.get(), index); }
    // The path text of a container id of this document.
    std::string pathText(ContainerId id) const;
    // The bytes the document holds on the heap, for checks of its footprint.
    std::size_t footprint() const;

private:
    friend class JSONParser;
    explicit JSONDocument(std::shared_ptr<const json_detail::Storage> storage)
        : m_storage(std::move(storage)) {}
    std::shared_ptr<const json_detail::Storage> m_storage;
};

} // namespace quorvelin
