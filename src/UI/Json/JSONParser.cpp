/*
 * Turns JSON text into the flat node block behind a JSONDocument in one forward pass, with an
 * explicit stack of open containers in place of recursion. parse() checks the size, then a Reader
 * loops over step(), which handles separators, member names and closings and hands each value to
 * value(), which files it through add(). Decoded names and literals go into one shared text buffer
 * and nodes keep offsets into it, so a name is decoded before the node that refers to it is added.
 * A failure travels up as false to parse(), which drops the half-filled storage.
 */
#include "UI/Json/JSONParser.h"

#include "UI/Json/JSONStorage.h"
#include "UI/Json/Utf16Text.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace quorvelin {

namespace {

using json_detail::kNone;
using json_detail::NodeData;
using json_detail::Storage;
using Kind = JSONNode::Kind;

// U+FFFD encoded as UTF-8, written for malformed bytes and for lone surrogates.
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

bool isWhitespace(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool isDigit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

// Takes in more than a valid number, so that value() cuts off a whole run such as 1-2 and
// isDecimalNumber() refuses it as one piece.
bool isNumberByte(unsigned char byte) {
    return isDigit(byte) || byte == '+' || byte == '-' || byte == '.' || byte == 'e' || byte == 'E';
}

// Gives -1 for a byte that is no hex digit, which hex4() tests for.
int hexValue(unsigned char byte) {
    if (isDigit(byte)) {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    return -1;
}

// What a decimal floating-point conversion in the C locale takes whole: a sign, digits with at
// most one point and at least one digit, an optional exponent. Magnitudes beyond a double (1e400)
// still count; the value itself is never used.
bool isDecimalNumber(std::string_view run) {
    // Accepts forms that strict JSON refuses: "+1", "01", ".5" and "1." pass, while "-", "." and
    // "1e" fail for want of digits.
    std::size_t i = 0;
    const std::size_t size = run.size();
    if (i < size && (run[i] == '+' || run[i] == '-')) {
        ++i;
    }
    int digits = 0;
    int points = 0;
    for (; i < size && (isDigit(static_cast<unsigned char>(run[i])) || run[i] == '.'); ++i) {
        if (run[i] == '.') {
            if (++points > 1) {
                return false;
            }
        } else {
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < size && (run[i] == 'e' || run[i] == 'E')) {
        ++i;
        if (i < size && (run[i] == '+' || run[i] == '-')) {
            ++i;
        }
        int exponentDigits = 0;
        for (; i < size && isDigit(static_cast<unsigned char>(run[i])); ++i) {
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    // Leftover bytes fail the run: "1-2" stops at the inner sign with i at 1 and size at 3.
    return i == size;
}

// The state of one parse. The text and the storage are borrowed, so both must outlive the Reader.
// m_position never passes m_size, which keeps the unsigned subtractions m_size - m_position from
// wrapping.
class Reader {
public:
    Reader(std::string_view text, Storage& storage)
        : m_bytes(reinterpret_cast<const unsigned char*>(text.data()))
        , m_size(text.size())
        , m_storage(storage) {}

    // Empty or blank text fails in the first value() call. A scalar or empty root leaves the stack
    // empty, so the loop is skipped; anything but whitespace after the root fails the last test.
    bool document() {
        skipWhitespace();
        if (!value(false, 0, 0)) {
            return false;
        }
        while (!m_stack.empty()) {
            if (!step()) {
                return false;
            }
        }
        skipWhitespace();
        return m_position == m_size;
    }

private:
    // An open container. It names its node by index because m_storage.nodes may move its elements
    // as it grows. `count` is the position of the next child while the container is open and its
    // childCount once it closes.
    struct Frame {
        std::uint32_t node;
        std::uint32_t lastChild = kNone;
        std::uint32_t count = 0;
        bool object = false;
        // True at the start and after a comma, false once a value has begun; step() reads it to
        // tell a value's turn from a separator's.
        bool expectsValue = true;
    };

    bool atEnd() const { return m_position >= m_size; }
    unsigned char peek() const { return m_bytes[m_position]; }

    void skipWhitespace() {
        while (!atEnd() && isWhitespace(peek())) {
            ++m_position;
        }
    }

    // One member or item of the open container on top, or what follows the last one.
    bool step() {
        Frame& frame = m_stack.back();
        if (frame.expectsValue) {
            // Cleared before value() is called: opening a nested container pushes onto m_stack,
            // which may move the frames and leave `frame` dangling.
            frame.expectsValue = false;
            skipWhitespace();
            if (!frame.object) {
                return value(false, 0, 0);
            }
            if (atEnd() || peek() != '"') {
                return false;
            }
            // An offset rather than a view, because the text may reallocate when the member's own
            // literal is appended behind the name.
            const auto keyOffset = static_cast<std::uint32_t>(m_storage.text.size());
            if (!string()) {
                return false;
            }
            const auto keyLength = static_cast<std::uint32_t>(m_storage.text.size() - keyOffset);
            skipWhitespace();
            if (atEnd() || peek() != ':') {
                return false;
            }
            ++m_position;
            skipWhitespace();
            return value(true, keyOffset, keyLength);
        }
        skipWhitespace();
        if (atEnd()) {
            return false;
        }
        if (peek() == ',') {
            ++m_position;
            // A value must now follow, so [1,] is refused: the next step() finds "]" where value()
            // needs a value.
            frame.expectsValue = true;
            return true;
        }
        if (peek() == (frame.object ? '}' : ']')) {
            ++m_position;
            NodeData& node = m_storage.nodes[frame.node];
            // All descendants have been appended by now, so the block's size is the index one past
            // the last of them. In [1,[2]] the inner array is node 2, and both arrays end at 4.
            node.end = static_cast<std::uint32_t>(m_storage.nodes.size());
            node.childCount = frame.count;
            m_stack.pop_back();
            return true;
        }
        return false;
    }

    // Reads one value at the position (no leading whitespace) as a child of the open container on
    // top, or as the root. A non-empty container is left open on the stack.
    bool value(bool member, std::uint32_t keyOffset, std::uint32_t keyLength) {
        if (atEnd()) {
            return false;
        }
        const unsigned char byte = peek();
        if (byte == '"') {
            const auto offset = static_cast<std::uint32_t>(m_storage.text.size());
            if (!string()) {
                return false;
            }
            NodeData* node = add(Kind::string, member, keyOffset, keyLength);
            if (node == nullptr) {
                return false;
            }
            // The pointer from add() holds only until another node is appended, so the fields are
            // filled in at once.
            node->literalOffset = offset;
            node->literalLength = static_cast<std::uint32_t>(m_storage.text.size() - offset);
            return true;
        }
        if (byte == '[' || byte == '{') {
            const bool object = byte == '{';
            ++m_position;
            skipWhitespace();
            const auto index = static_cast<std::uint32_t>(m_storage.nodes.size());
            if (add(object ? Kind::object : Kind::array, member, keyOffset, keyLength) == nullptr) {
                return false;
            }
            // The whitespace skipped above lets "[ ]" count as empty. Such a container gets no
            // frame and keeps the end from add() and the default childCount of 0.
            if (!atEnd() && peek() == (object ? '}' : ']')) {
                ++m_position;
                return true;
            }
            m_stack.push_back(Frame{index, kNone, 0, object, true});
            return true;
        }
        if (byte == 't' || byte == 'f' || byte == 'n') {
            const std::string_view word = byte == 't' ? "true" : byte == 'f' ? "false" : "null";
            // The first letter settles which word must follow. A tail as in "trueish" is left in
            // place and fails the next test for a separator or the end of the text.
            if (!literal(word)) {
                return false;
            }
            NodeData* node = add(byte == 'n' ? Kind::null : Kind::boolean, member, keyOffset, keyLength);
            if (node == nullptr) {
                return false;
            }
            node->truth = byte == 't';
            return true;
        }
        // Unexpected bytes end up here too: they give an empty run, which has no digits and is
        // refused.
        const std::size_t start = m_position;
        while (!atEnd() && isNumberByte(peek())) {
            ++m_position;
        }
        const std::string_view run(reinterpret_cast<const char*>(m_bytes + start), m_position - start);
        if (!isDecimalNumber(run)) {
            return false;
        }
        const auto offset = static_cast<std::uint32_t>(m_storage.text.size());
        m_storage.text.append(run);
        NodeData* node = add(Kind::number, member, keyOffset, keyLength);
        if (node == nullptr) {
            return false;
        }
        node->literalOffset = offset;
        node->literalLength = static_cast<std::uint32_t>(run.size());
        return true;
    }

    // Appends a node under the open container on top (or the root); nothing when it lies too deep.
    NodeData* add(Kind kind, bool member, std::uint32_t keyOffset, std::uint32_t keyLength) {
        const auto index = static_cast<std::uint32_t>(m_storage.nodes.size());
        NodeData node;
        node.kind = kind;
        // Right for scalars and empty containers; step() overwrites it when a filled container
        // closes.
        node.end = index + 1;
        const bool container = kind == Kind::object || kind == Kind::array;
        // Holds for the root alone, since document() reads no further value once the stack has
        // emptied.
        if (m_stack.empty()) {
            node.path = m_storage.paths.intern(kNone, "$");
        } else {
            Frame& parent = m_stack.back();
            const NodeData& parentNode = m_storage.nodes[parent.node];
            // A node at depth 512 may exist but may not have children. A scalar or container at
            // depth 513 therefore fails the whole parse.
            if (parentNode.depth >= JSONParser::kMaxDepth) {
                return nullptr;
            }
            node.parent = parent.node;
            node.depth = static_cast<std::uint16_t>(parentNode.depth + 1);
            node.position = parent.count++;
            node.inArray = !member;
            node.keyOffset = keyOffset;
            node.keyLength = keyLength;
            if (container) {
                node.path = childPath(parentNode.path, node);
            }
            // Nodes start out marked as last, and a later sibling takes the mark from the one
            // before it, so no look-ahead past the comma is needed.
            if (parent.lastChild != kNone) {
                m_storage.nodes[parent.lastChild].isLast = false;
            }
            parent.lastChild = index;
        }
        // parentNode refers into this vector, so it must not be read after the append, which may
        // move the elements.
        m_storage.nodes.push_back(node);
        return &m_storage.nodes.back();
    }

    // The path of a container below `parent`, interned piece by piece.
    std::uint32_t childPath(std::uint32_t parent, const NodeData& node) {
        if (node.inArray) {
            // Room for "[", up to ten digits of a 32-bit position and "]". The limit given to
            // to_chars stops one byte short of the end to leave a place for the bracket.
            char piece[16] = "[";
            char* end = std::to_chars(piece + 1, piece + sizeof piece - 1, node.position).ptr;
            *end++ = ']';
            return m_storage.paths.intern(parent, std::string_view(piece, std::size_t(end - piece)));
        }
        // Copied, since interning may not read from the growing text while it is appended to.
        m_name.assign(m_storage.text, node.keyOffset, node.keyLength);
        // A name may itself hold path separators: "a.b[0" is interned as ".a", ".b" and "[0", the
        // pieces its path text would be cut into. Without separators `cut` is npos and the name
        // goes in whole.
        std::size_t cut = m_name.find_first_of(".[");
        m_piece.assign(1, '.');
        m_piece.append(m_name, 0, cut);
        std::uint32_t path = m_storage.paths.intern(parent, m_piece);
        while (cut != std::string::npos) {
            const std::size_t next = m_name.find_first_of(".[", cut + 1);
            // On the last round `next` is npos, and substr clamps the oversized length to the rest
            // of the name.
            path = m_storage.paths.intern(path, std::string_view(m_name).substr(cut, next - cut));
            cut = next;
        }
        return path;
    }

    // Moves the position only on a full match. The length is tested first so that memcmp stays
    // within the text.
    bool literal(std::string_view word) {
        if (m_size - m_position < word.size() ||
            std::memcmp(m_bytes + m_position, word.data(), word.size()) != 0) {
            return false;
        }
        m_position += word.size();
        return true;
    }

    // Reads a quoted string at the position and appends its decoded text to the storage's text.
    bool string() {
        if (atEnd() || peek() != '"') {
            return false;
        }
        ++m_position;
        std::string& out = m_storage.text;
        while (true) {
            // Plain ASCII is copied a run at a time. Raw control bytes, line feeds included,
            // belong to the run and are kept as they are.
            const std::size_t start = m_position;
            while (!atEnd() && peek() != '"' && peek() != '\\' && peek() < 0x80) {
                ++m_position;
            }
            out.append(reinterpret_cast<const char*>(m_bytes + start), m_position - start);
            if (atEnd()) {
                return false;
            }
            const unsigned char byte = peek();
            if (byte == '"') {
                ++m_position;
                return true;
            }
            if (byte == '\\') {
                ++m_position;
                if (!escape(out)) {
                    return false;
                }
                continue;
            }
            // The byte is 0x80 or above here. The call yields either a valid length to copy or the
            // number of bytes that one U+FFFD replaces; both are at least 1, so the loop advances.
            std::size_t invalid = 0;
            const std::size_t length = utf16::utf8SequenceLength(
                std::string_view(reinterpret_cast<const char*>(m_bytes + m_position), m_size - m_position),
                &invalid);
            if (length == 0) {
                out.append(kReplacementUtf8);
                m_position += invalid;
            } else {
                out.append(reinterpret_cast<const char*>(m_bytes + m_position), length);
                m_position += length;
            }
        }
    }

    // Starts just after the backslash. An unknown escape letter fails the whole document.
    bool escape(std::string& out) {
        if (atEnd()) {
            return false;
        }
        const unsigned char byte = peek();
        ++m_position;
        switch (byte) {
        case '"':
        case '/':
        case '\\':
            out.push_back(char(byte));
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const int unit = hex4();
        if (unit < 0) {
            return false;
        }
        char32_t point = char32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF && m_size - m_position >= 2 && m_bytes[m_position] == '\\' &&
            m_bytes[m_position + 1] == 'u') {
            const std::size_t backslash = m_position;
            m_position += 2;
            // May be -1, which fails the range test as well. The position then goes back, and
            // string() meets the malformed escape again and refuses it.
            const int low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                point = 0x10000 + (char32_t(unit) - 0xD800) * 0x400 + (char32_t(low) - 0xDC00);
            } else {
                // Read again as an escape of its own; the high surrogate stands alone.
                m_position = backslash;
            }
        }
        // Catches a lone surrogate of either half, which has no valid UTF-8 form.
        if (point >= 0xD800 && point <= 0xDFFF) {
            out.append(kReplacementUtf8);
        } else {
            utf16::appendUtf8(out, point);
        }
        return true;
    }

    // The four bytes of a Unicode escape as a number, or -1: four hex digits, "+" and three, or
    // "-000".
    int hex4() {
        // m_position moves only when all four bytes are accepted. The "+" counts as one of them,
        // so "+041" gives 0x41.
        if (m_size - m_position < 4) {
            return -1;
        }
        const unsigned char* digits = m_bytes + m_position;
        int start = 0;
        if (digits[0] == '+') {
            start = 1;
        } else if (digits[0] == '-') {
            if (digits[1] != '0' || digits[2] != '0' || digits[3] != '0') {
                return -1;
            }
            m_position += 4;
            return 0;
        }
        int result = 0;
        for (int i = start; i < 4; ++i) {
            const int digit = hexValue(digits[i]);
            if (digit < 0) {
                return -1;
            }
            result = result * 16 + digit;
        }
        m_position += 4;
        return result;
    }

    const unsigned char* m_bytes;
    std::size_t m_size;
    std::size_t m_position = 0;
    Storage& m_storage;
    std::vector<Frame> m_stack;
    // This and m_piece are scratch space for childPath(), kept as members so that their capacity
    // is reused from one name to the next.
    std::string m_name;
    std::string m_piece;
};

} // namespace

// The Reader fills the storage through a reference, and a document takes it over as const only
// after full success, so callers never see a partial tree.
std::optional<JSONDocument> JSONParser::parse(std::string_view text) {
    // Offsets are 32-bit; decoding can triple a text (each stray byte becomes U+FFFD).
    if (text.size() > UINT32_MAX / 4) {
        return std::nullopt;
    }
    auto storage = std::make_shared<Storage>();
    // A first guess, not a limit: the buffer grows when names and literals need more than half the
    // input's size.
    storage->text.reserve(text.size() / 2);
    Reader reader(text, *storage);
    if (!reader.document()) {
        return std::nullopt;
    }
    return JSONDocument(std::move(storage));
}

} // namespace quorvelin
