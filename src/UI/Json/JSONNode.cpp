/*
 * Reads a parsed JSON document as a tree and turns it into ids, summaries, indented text and a
 * first set of open containers. Nodes lie in one array in depth-first order, a parent just before
 * its first child, and a node's `end` is the index just past its subtree. A JSONNode is only a
 * storage pointer and an index into that array, so the storage must outlive it. Paths are chains
 * of pieces in a PathTable, whose ids serve as ContainerIds. Printing walks the array straight
 * through, while child iteration jumps from `end` to `end`.
 */
#include "UI/Json/JSONNode.h"

#include "UI/Json/JSONStorage.h"
#include "UI/Json/Utf16Text.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace quorvelin {

using json_detail::kNone;
using json_detail::NodeData;
using json_detail::Storage;

namespace json_detail {

// The parent is mixed in because one key often recurs under many parents; hashing the piece alone
// would send all of those entries to the same slot.
std::size_t PathTable::hashOf(std::uint32_t parent, std::string_view piece) {
    return std::hash<std::string_view>{}(piece) ^ (std::size_t(parent) * 0x9E3779B97F4A7C15ULL);
}

// Returns the id already held for this parent and piece, or adds an entry, so equal paths share
// one id. Collisions go to the next slot, wrapping at the end of the table.
std::uint32_t PathTable::intern(std::uint32_t parent, std::string_view piece) {
    // Keeps the slots at most half full, so the probe below always reaches an empty slot and ends.
    // With 16 slots the ninth entry is preceded by a grow to 32; a table without slots grows here
    // too, as 0 >= 0. The mask must be taken after this, since growing changes it.
    if (m_entries.size() * 2 >= m_slots.size()) {
        grow();
    }
    const std::size_t hash = hashOf(parent, piece);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t found = m_slots[slot];
        if (found == kNone) {
            const auto id = static_cast<std::uint32_t>(m_entries.size());
            // The offset is the length of `m_bytes` before the piece is appended, so the entry has
            // to be recorded first.
            m_entries.push_back(Entry{parent, static_cast<std::uint32_t>(m_bytes.size()),
                                      static_cast<std::uint32_t>(piece.size()), hash});
            m_bytes.append(piece);
            m_slots[slot] = id;
            return id;
        }
        const Entry& entry = m_entries[found];
        // The stored hash rejects nearly all wrong entries cheaply; parent and piece still decide,
        // as different paths can share a hash.
        if (entry.hash == hash && entry.parent == parent && this->piece(entry) == piece) {
            return found;
        }
    }
}

void PathTable::grow() {
    // Starting at 16 and doubling keeps the size a power of two, which masking with `size - 1`
    // relies on.
    std::vector<std::uint32_t> slots(std::max<std::size_t>(16, m_slots.size() * 2), kNone);
    const std::size_t mask = slots.size() - 1;
    // Slots depend on the mask, so each entry is placed anew from its stored hash. Entries are
    // already distinct, so no pieces are compared, and ids stay as they were.
    for (std::uint32_t id = 0; id < m_entries.size(); ++id) {
        std::size_t slot = m_entries[id].hash & mask;
        while (slots[slot] != kNone) {
            slot = (slot + 1) & mask;
        }
        slots[slot] = id;
    }
    m_slots = std::move(slots);
}

std::size_t PathTable::footprint() const {
    return m_entries.capacity() * sizeof(Entry) + m_bytes.capacity() +
           m_slots.capacity() * sizeof(std::uint32_t);
}

// Follows the parents from `id` up to the root, then joins the pieces in reverse. An id of kNone
// or one beyond the table gives an empty string.
std::string PathTable::text(std::uint32_t id) const {
    std::vector<std::uint32_t> chain;
    std::size_t length = 0;
    for (std::uint32_t at = id; at != kNone && at < m_entries.size(); at = m_entries[at].parent) {
        chain.push_back(at);
        length += m_entries[at].length;
    }
    std::string result;
    result.reserve(length);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        result.append(piece(m_entries[*it]));
    }
    return result;
}

} // namespace json_detail

namespace {

// No bounds check: `index` must be a real node, so a `parent` of kNone has to be ruled out first.
const NodeData& data(const Storage* storage, std::uint32_t index) {
    return storage->nodes[index];
}

std::string decimal(std::uint32_t value) {
    // The largest value, 4294967295, takes ten digits, and to_chars writes no terminator, hence
    // the explicit length below.
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, std::size_t(end - digits));
}

// Appends pieces with their roles while the count of user-perceived characters stays within the
// limit; the piece that passes it is still appended whole.
class Printer {
public:
    explicit Printer(std::uint64_t limit)
        : m_limit(limit) {}

    bool complete() const { return m_complete; }

    void emit(std::string_view piece, TextRole role) {
        if (!m_complete) {
            return;
        }
        const std::size_t start = m_out.text.size();
        utf16::append(m_out.text, piece);
        const std::size_t length = m_out.text.size() - start;
        // Neighbouring pieces of one role share a run, so the runs cover the text without gaps. An
        // empty piece, such as the indent at depth 0, never starts a run of its own.
        if (!m_out.runs.empty() && m_out.runs.back().role == role) {
            m_out.runs.back().length += length;
        } else if (length > 0) {
            m_out.runs.push_back(RoleRun{start, length, role});
        }
        // Only the new piece is counted, which avoids going over the earlier text again. With a
        // limit of 5, pieces of 3 and 4 characters bring the count to 7: both are in the text, and
        // later ones are dropped. Reaching exactly 5 would still be complete.
        m_count += utf16::graphemeCount(std::u16string_view(m_out.text).substr(start));
        if (m_count > m_limit) {
            m_complete = false;
        }
    }

    void indent(int depth) {
        m_spaces.assign(std::size_t(depth) * 2, ' ');
        emit(m_spaces, TextRole::muted);
    }

    RoleText take() { return std::move(m_out); }

private:
    std::uint64_t m_limit;
    std::uint64_t m_count = 0;
    bool m_complete = true;
    RoleText m_out;
    std::string m_spaces;
};

std::string_view lineEnd(const NodeData& node) {
    return node.isLast ? "\n" : ",\n";
}

} // namespace

// A node with a path of its own uses that; any other builds its id from its parent's path, adding
// `[3]` for the fourth array element or `.name` for a member. A node without a path must therefore
// have a parent.
std::string JSONNode::id() const {
    const NodeData& node = data(m_storage, m_index);
    if (node.path != kNone) {
        return m_storage->paths.text(node.path);
    }
    std::string result = m_storage->paths.text(data(m_storage, node.parent).path);
    if (node.inArray) {
        result += '[';
        result += decimal(node.position);
        result += ']';
    } else {
        result += '.';
        result.append(m_storage->text, node.keyOffset, node.keyLength);
    }
    return result;
}

// Unlike memberName(), tells the root (no value) from a member whose name is empty, and gives
// array elements their position as text.
std::optional<std::string> JSONNode::key() const {
    const NodeData& node = data(m_storage, m_index);
    if (node.parent == kNone) {
        return std::nullopt;
    }
    if (node.inArray) {
        return decimal(node.position);
    }
    return m_storage->text.substr(node.keyOffset, node.keyLength);
}

JSONNode::Kind JSONNode::kind() const {
    return data(m_storage, m_index).kind;
}

int JSONNode::depth() const {
    return data(m_storage, m_index).depth;
}

bool JSONNode::inArray() const {
    return data(m_storage, m_index).inArray;
}

// For strings and numbers this is a view into the storage's text, valid only as long as that text.
// Containers give an empty view, as does an empty string, so `kind()` has to tell them apart.
std::string_view JSONNode::literal() const {
    const NodeData& node = data(m_storage, m_index);
    switch (node.kind) {
    case Kind::string:
    case Kind::number:
        return std::string_view(m_storage->text).substr(node.literalOffset, node.literalLength);
    case Kind::boolean:
        return node.truth ? "true" : "false";
    case Kind::null:
        return "null";
    case Kind::object:
    case Kind::array:
        break;
    }
    return {};
}

bool JSONNode::isLast() const {
    return data(m_storage, m_index).isLast;
}

std::string_view JSONNode::memberName() const {
    const NodeData& node = data(m_storage, m_index);
    if (node.parent == kNone || node.inArray) {
        return {};
    }
    return std::string_view(m_storage->text).substr(node.keyOffset, node.keyLength);
}

std::uint32_t JSONNode::parentIndex() const {
    return data(m_storage, m_index).parent;
}

std::size_t JSONNode::childCount() const {
    return data(m_storage, m_index).childCount;
}

JSONNode::Children JSONNode::children() const {
    const NodeData& node = data(m_storage, m_index);
    // The first child directly follows its parent. Without children both ends are `node.end`,
    // which makes the range empty.
    return Children(m_storage, node.childCount > 0 ? m_index + 1 : node.end, node.end);
}

JSONNode::Children::Iterator& JSONNode::Children::Iterator::operator++() {
    // Steps over the whole subtree to the next sibling. In `{"a":[1],"b":2}` the array is node 1
    // with end 3, so the step goes from 1 to 3, past the element at 2.
    m_index = m_storage->nodes[m_index].end;
    return *this;
}

ContainerId JSONNode::containerId() const {
    return ContainerId(data(m_storage, m_index).path);
}

std::uint32_t JSONNode::endIndex() const {
    return data(m_storage, m_index).end;
}

std::string JSONNode::summary() const {
    const NodeData& node = data(m_storage, m_index);
    if (node.kind == Kind::object) {
        return node.childCount == 1 ? "{ 1 key }" : "{ " + decimal(node.childCount) + " keys }";
    }
    if (node.kind == Kind::array) {
        return node.childCount == 1 ? "[ 1 item ]" : "[ " + decimal(node.childCount) + " items ]";
    }
    return {};
}

// Prints the subtree in one pass without recursion; `open` holds the containers still waiting for
// their closing bracket. Depth and member name are those in the document, so a nested node keeps
// its indentation and key.
JSONNode::Printed JSONNode::pretty(std::uint64_t limit) const {
    Printer printer(limit);
    const auto& nodes = m_storage->nodes;
    std::vector<std::uint32_t> open;
    std::string quoted;
    const std::uint32_t end = endIndex();
    std::uint32_t at = m_index;
    while (printer.complete()) {
        // Several containers can end at the same index. In `{"a":[1]}` both the array and the
        // object end at 3, so the inner bracket is written first, then the outer. This must come
        // before the check for `end`, or the last brackets would be missing.
        while (!open.empty() && at == nodes[open.back()].end) {
            const NodeData& container = nodes[open.back()];
            std::string closing(std::size_t(container.depth) * 2, ' ');
            closing += container.kind == Kind::object ? '}' : ']';
            printer.emit(closing, TextRole::muted);
            printer.emit(lineEnd(container), TextRole::muted);
            open.pop_back();
        }
        if (at == end) {
            break;
        }
        const NodeData& node = nodes[at];
        const JSONNode handle(m_storage, at);
        printer.indent(node.depth);
        if (node.parent != kNone && !node.inArray) {
            printer.emit(quote(handle.memberName()), TextRole::text);
            printer.emit(": ", TextRole::muted);
        }
        const bool object = node.kind == Kind::object;
        switch (node.kind) {
        case Kind::object:
        case Kind::array:
            if (node.childCount == 0) {
                printer.emit(object ? "{}" : "[]", TextRole::muted);
                printer.emit(lineEnd(node), TextRole::muted);
                at = node.end;
            } else {
                printer.emit(object ? "{\n" : "[\n", TextRole::muted);
                open.push_back(at);
                ++at;
            }
            // Resumes the outer loop, as both branches have already written their line and moved
            // `at`; falling through would add a second line end and skip a node.
            continue;
        case Kind::string:
            // Strings are escaped again for display, while numbers are printed with the characters
            // they are stored with.
            printer.emit(quote(handle.literal()), TextRole::jsonString);
            break;
        case Kind::number:
            printer.emit(handle.literal(), TextRole::jsonNumber);
            break;
        case Kind::boolean:
        case Kind::null:
            printer.emit(handle.literal(), TextRole::jsonLiteral);
            break;
        }
        printer.emit(lineEnd(node), TextRole::muted);
        ++at;
    }
    const bool complete = printer.complete();
    return Printed{printer.take(), complete};
}

// Opens containers breadth first, so that shallow levels win over deep ones, as long as the
// visible rows stay within `budget`. The root is in the result even if its own children exceed the
// budget.
ExpansionSet JSONNode::defaultExpansion(const JSONNode& root, std::size_t budget) {
    ExpansionSet result{root.containerId()};
    const auto& nodes = root.m_storage->nodes;
    const NodeData& top = nodes[root.m_index];
    if (top.childCount == 0) {
        return result;
    }
    // The root's own row plus one for each of its children.
    std::size_t rows = std::size_t(top.childCount) + 1;
    std::vector<std::uint32_t> queue;
    for (const JSONNode child : root.children()) {
        queue.push_back(child.m_index);
    }
    // Goes by index because the loop appends to `queue`, which may move its elements.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t at = queue[head];
        const NodeData& node = nodes[at];
        if (node.kind != Kind::object && node.kind != Kind::array) {
            continue;
        }
        // A container that does not fit stays closed and its children are never queued, but later
        // ones are still tried. With a budget of 10 and 4 rows so far, one with 8 children is
        // passed over (12), and a following one with 5 is opened (9).
        if (rows + node.childCount > budget) {
            continue;
        }
        result.insert(ContainerId(node.path));
        rows += node.childCount;
        for (const JSONNode child : JSONNode(root.m_storage, at).children()) {
            queue.push_back(child.m_index);
        }
    }
    return result;
}

// Writes `text` as a JSON string literal. Bytes from 0x80 up pass through unchanged, which keeps
// UTF-8 sequences whole.
std::string JSONNode::quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        switch (byte) {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            if (byte < 0x20) {
                result += "\\u00";
                result += kHex[byte >> 4];
                result += kHex[byte & 0xF];
            } else {
                result += character;
            }
        }
    }
    result += '"';
    return result;
}

std::size_t JSONDocument::nodeCount() const {
    return m_storage->nodes.size();
}

// Adds up capacities rather than sizes, so room reserved but not yet used counts as well.
std::size_t JSONDocument::footprint() const {
    return m_storage->nodes.capacity() * sizeof(NodeData) + m_storage->text.capacity() +
           m_storage->paths.footprint();
}

std::string JSONDocument::pathText(ContainerId id) const {
    return m_storage->paths.text(static_cast<std::uint32_t>(id));
}

} // namespace quorvelin
