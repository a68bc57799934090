/*
 * Compiles a small regular-expression dialect into instructions and runs them with a backtracking
 * search. compile drives a recursive-descent parser that gives up on whatever lies outside the
 * dialect, then flattens the parsed tree into m_code; character sets go to m_sets and are referred
 * to by index. firstMatch runs that program from successive start positions, keeping untried
 * choices and overwritten group bounds on an explicit stack. The order of a split's two targets
 * carries all preference: greedy against lazy, earlier branch against later.
 */
#include "Support/AsciiRegex.h"

#include "Support/UnicodeText.h"

#include <functional>
#include <memory>
#include <utility>

namespace quorvelin {

namespace {

constexpr int kUnbounded = -1;
// Larger counts are rare and would unroll into long programs; ICU takes them.
constexpr int kMaxRepeat = 100;
// Sizes the slots array in firstMatch: 2 * (32 + 1) = 66 bounds, group 0 being the whole match. A
// 33rd capturing group has to be refused, or its saves would index past the array.
constexpr int kMaxGroups = 32;
// Bounds the recursion of the parser and of emitAlternation, which both go one level deeper per
// nested group, capturing or not.
constexpr int kMaxDepth = 32;
// Needed beside kMaxRepeat because repeats add up: 200 atoms with {100} and the three fixed
// instructions make 20,003.
constexpr std::size_t kMaxCode = 20'000;
constexpr std::size_t kKeptFrames = 1024;

// A backslash before any of these makes it literal, in ICU as everywhere.
bool isPunctuation(char c) {
    return c > ' ' && c < 0x7f && !text::isAsciiAlnum(c);
}

// Outside a class: stands for itself.
bool isPlainLiteral(char c) {
    return c >= ' ' && c < 0x7f && std::string_view("\\^$.|?*+()[]{}").find(c) == std::string_view::npos;
}

// Inside a class: stands for itself. ICU reads more into a class than other engines do (set
// operations, nested sets, properties, strings in braces), so only characters with no such reading
// are taken.
bool isPlainSetMember(char c) {
    // The hyphen is missing here, so a set takes it only between range ends or escaped: "[a\-z]"
    // has three members, while "[a-]" and "[-a]" are refused.
    return text::isAsciiAlnum(c) ||
           std::string_view("_/.~!,;=@%'\"<>#?*+()|").find(c) != std::string_view::npos;
}

// ICU's line terminators among ASCII: "." does not match them, and "$" matches before a last one.
bool isLineTerminator(char c) {
    return c >= 0x0a && c <= 0x0d;
}

} // namespace

// Recursive descent over p with i as the one cursor. Each parsing method starts at i and leaves it
// after what it consumed. An absent result abandons the whole compile, so nothing is rewound on
// failure. sets refers to the vector of the regex being built, which has to stay in place while
// parsing.
struct AsciiRegex::Parser {
    struct Alternation;
    // One element of a sequence. min, max and lazy matter for atoms only, capture and inner for
    // groups only. inner is a pointer because Alternation is incomplete here and itself contains
    // Items.
    struct Item {
        enum class Kind { atom, group, start, end };
        Kind kind = Kind::atom;
        Instruction atom{Op::byte};
        int min = 1;
        int max = 1;
        bool lazy = false;
        int capture = -1; // a group's number; -1 for "(?:"
        std::unique_ptr<Alternation> inner;
    };
    struct Alternation {
        std::vector<std::vector<Item>> branches;
    };

    std::string_view p;
    std::size_t i = 0;
    std::vector<Set>& sets;
    int groups = 0;
    int depth = 0;

    bool atEnd() const { return i >= p.size(); }
    bool quantifierFollows() const {
        return !atEnd() && std::string_view("*+?{").find(p[i]) != std::string_view::npos;
    }

    // Collects branches until no '|' follows, which leaves i at ')' or at the end. The caller
    // judges that stop: item demands ')', compile demands the end and so refuses "a)b". An empty
    // branch is kept, so the second one in "a|" matches the empty string.
    std::optional<Alternation> alternation() {
        Alternation alternation;
        for (;;) {
            std::optional<std::vector<Item>> branch = sequence();
            if (!branch) {
                return std::nullopt;
            }
            alternation.branches.push_back(std::move(*branch));
            if (atEnd() || p[i] != '|') {
                return alternation;
            }
            ++i;
        }
    }

    std::optional<std::vector<Item>> sequence() {
        std::vector<Item> items;
        while (!atEnd() && p[i] != '|' && p[i] != ')') {
            std::optional<Item> next = item();
            if (!next) {
                return std::nullopt;
            }
            items.push_back(std::move(*next));
        }
        return items;
    }

    // Quantified groups and anchors are left to ICU: they bring empty iterations and the rules ICU
    // keeps for them.
    std::optional<Item> item() {
        Item item;
        const char c = p[i];
        if (c == '(') {
            ++i;
            // "?:" is looked for before a bare '?', since lookaheads and named groups start with
            // '?' too and are refused. Numbers are given at the opening parenthesis: in "(a(b))"
            // the outer group is 1, the inner 2.
            if (p.substr(i).starts_with("?:")) {
                i += 2;
            } else if (!atEnd() && p[i] == '?') {
                return std::nullopt;
            } else if (++groups > kMaxGroups) {
                return std::nullopt;
            } else {
                item.capture = groups;
            }
            if (++depth > kMaxDepth) {
                return std::nullopt;
            }
            std::optional<Alternation> inner = alternation();
            --depth;
            if (!inner || atEnd() || p[i] != ')') {
                return std::nullopt;
            }
            ++i;
            item.kind = Item::Kind::group;
            item.inner = std::make_unique<Alternation>(std::move(*inner));
            return quantifierFollows() ? std::nullopt : std::optional<Item>(std::move(item));
        }
        if (c == '^' || c == '$') {
            ++i;
            item.kind = c == '^' ? Item::Kind::start : Item::Kind::end;
            return quantifierFollows() ? std::nullopt : std::optional<Item>(std::move(item));
        }
        // atom has to run first, as it moves i to where a quantifier would stand. What it returns
        // consumes exactly one byte, so a loop over it cannot spin on empty iterations.
        std::optional<Instruction> one = atom();
        if (!one || !quantifier(item)) {
            return std::nullopt;
        }
        item.atom = *one;
        return item;
    }

    std::optional<Instruction> atom() {
        const char c = p[i];
        if (c == '.') {
            ++i;
            return Instruction{Op::any};
        }
        if (c == '[') {
            return set();
        }
        if (c == '\\') {
            if (i + 1 >= p.size()) {
                return std::nullopt;
            }
            const char escaped = p[i + 1];
            i += 2;
            if (isPunctuation(escaped)) {
                return Instruction{Op::byte, escaped};
            }
            Set members{};
            switch (escaped) {
            case 'd':
            case 'D':
                addDigits(members);
                break;
            case 'w':
            case 'W':
                addWord(members);
                break;
            default:
                return std::nullopt;
            }
            // Flips all 128 bits, yet the set still covers ASCII only: firstMatch rejects bytes
            // from 0x80 up before it looks at the bits, so \D and \W do not match them.
            if (escaped == 'D' || escaped == 'W') {
                members = {~members[0], ~members[1]};
            }
            return setInstruction(members);
        }
        if (!isPlainLiteral(c)) {
            return std::nullopt;
        }
        ++i;
        return Instruction{Op::byte, c};
    }

    // "[...]" and "[^...]" of plain characters, ranges of them, \d and \w.
    std::optional<Instruction> set() {
        ++i;
        bool negated = false;
        if (!atEnd() && p[i] == '^') {
            negated = true;
            ++i;
        }
        Set members{};
        bool empty = true;
        for (;;) {
            if (atEnd()) {
                return std::nullopt;
            }
            if (p[i] == ']') {
                if (empty) {
                    return std::nullopt;
                }
                ++i;
                break;
            }
            empty = false;
            // Taken whole, before setMember, so neither can be the end of a range: "[\d-z]" and
            // "[a-\d]" are both refused.
            if (p[i] == '\\' && i + 1 < p.size() && (p[i + 1] == 'd' || p[i + 1] == 'w')) {
                (p[i + 1] == 'd' ? addDigits : addWord)(members);
                i += 2;
                continue;
            }
            const std::optional<char> low = setMember();
            if (!low) {
                return std::nullopt;
            }
            char high = *low;
            if (!atEnd() && p[i] == '-') {
                ++i;
                const std::optional<char> end = setMember();
                if (!end || *end < *low) {
                    return std::nullopt;
                }
                high = *end;
            }
            for (int c = *low; c <= high; ++c) {
                add(members, static_cast<char>(c));
            }
        }
        if (negated) {
            members = {~members[0], ~members[1]};
        }
        return setInstruction(members);
    }

    std::optional<char> setMember() {
        if (atEnd()) {
            return std::nullopt;
        }
        if (p[i] == '\\') {
            if (i + 1 >= p.size() || !isPunctuation(p[i + 1])) {
                return std::nullopt;
            }
            i += 2;
            return p[i - 1];
        }
        if (!isPlainSetMember(p[i])) {
            return std::nullopt;
        }
        return p[i++];
    }

    // False when what follows is not a quantifier ICU and this matcher read alike.
    bool quantifier(Item& item) {
        if (atEnd()) {
            return true;
        }
        switch (p[i]) {
        case '*':
            item.min = 0;
            item.max = kUnbounded;
            ++i;
            break;
        case '+':
            item.min = 1;
            item.max = kUnbounded;
            ++i;
            break;
        case '?':
            item.min = 0;
            item.max = 1;
            ++i;
            break;
        case '{': {
            ++i;
            const std::optional<int> low = count();
            if (!low) {
                return false;
            }
            int high = *low;
            if (!atEnd() && p[i] == ',') {
                ++i;
                if (!atEnd() && p[i] == '}') {
                    high = kUnbounded;
                } else {
                    const std::optional<int> end = count();
                    if (!end || *end < *low) {
                        return false;
                    }
                    high = *end;
                }
            }
            if (atEnd() || p[i] != '}') {
                return false;
            }
            ++i;
            item.min = *low;
            item.max = high;
            break;
        }
        default:
            return true;
        }
        if (!atEnd() && p[i] == '?') {
            item.lazy = true;
            ++i;
        }
        // A possessive "+" or a second quantifier.
        return !quantifierFollows();
    }

    // Reads at most three digits and refuses a fourth, so value stays below 1000 and cannot
    // overflow. "100" passes, "101" exceeds kMaxRepeat, and "0005" is refused for its length.
    std::optional<int> count() {
        int value = 0;
        const std::size_t from = i;
        while (!atEnd() && text::isAsciiDigit(p[i]) && i - from < 3) {
            value = value * 10 + (p[i] - '0');
            ++i;
        }
        if (i == from || (!atEnd() && text::isAsciiDigit(p[i])) || value > kMaxRepeat) {
            return std::nullopt;
        }
        return value;
    }

    // c must be below 0x80, or the index would pass the second word. '_' is 95, so it sets bit 31
    // of word 1.
    static void add(Set& set, char c) {
        const auto bit = static_cast<unsigned>(c);
        set[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    static void addDigits(Set& set) {
        for (char c = '0'; c <= '9'; ++c) {
            add(set, c);
        }
    }
    static void addWord(Set& set) {
        for (int c = 0; c < 0x80; ++c) {
            if (text::isAsciiAlnum(static_cast<char>(c)) || c == '_') {
                add(set, static_cast<char>(c));
            }
        }
    }

    Instruction setInstruction(const Set& members) {
        sets.push_back(members);
        return Instruction{Op::set, 0, static_cast<std::int32_t>(sets.size() - 1)};
    }
};

std::optional<AsciiRegex> AsciiRegex::compile(std::string_view pattern) {
    AsciiRegex regex;
    Parser parser{pattern, 0, regex.m_sets};
    std::optional<Parser::Alternation> parsed = parser.alternation();
    if (!parsed || !parser.atEnd()) {
        return std::nullopt;
    }
    regex.m_groups = parser.groups;
    std::vector<Instruction>& code = regex.m_code;
    // Returns the new instruction's index. Targets are patched later through that index, because
    // push_back may move the instructions and a reference kept across an emit would dangle.
    const auto emit = [&](Instruction instruction) {
        code.push_back(instruction);
        return static_cast<std::int32_t>(code.size() - 1);
    };
    const auto here = [&] { return static_cast<std::int32_t>(code.size()); };

    const auto emitAtom = [&](const Parser::Item& item) {
        for (int n = 0; n < item.min; ++n) {
            emit(item.atom);
        }
        // "a*" placed at index 1 becomes 1: split, 2: a, 3: jump 1, with the exit at 4. Greedy has
        // x = 2 and y = 4, lazy the reverse. For "a+" one plain copy comes before the split.
        if (item.max == kUnbounded) {
            const std::int32_t loop = emit(Instruction{Op::split});
            emit(item.atom);
            emit(Instruction{Op::jump, 0, loop});
            code[static_cast<std::size_t>(loop)].x = item.lazy ? here() : loop + 1;
            code[static_cast<std::size_t>(loop)].y = item.lazy ? loop + 1 : here();
            return;
        }
        // Each further one optional, and only after the one before it: (a(a)?)?.
        std::vector<std::int32_t> splits;
        // "a{1,3}" placed at index 1 becomes 1: a, 2: split, 3: a, 4: split, 5: a. Both splits
        // exit to 6, an index known only once the last copy is out, so they are patched
        // afterwards.
        for (int n = item.min; n < item.max; ++n) {
            splits.push_back(emit(Instruction{Op::split}));
            emit(item.atom);
        }
        for (const std::int32_t split : splits) {
            code[static_cast<std::size_t>(split)].x = item.lazy ? here() : split + 1;
            code[static_cast<std::size_t>(split)].y = item.lazy ? split + 1 : here();
        }
    };

    std::function<void(const Parser::Alternation&)> emitAlternation;
    // "a|ab" compiles to 0: save 0, 1: split 2 or 4, 2: a, 3: jump 6, 4: a, 5: b, 6: save 1, 7:
    // match. The first branch is tried first, so the match in "ab" is just "a". The last branch
    // needs neither split nor jump.
    emitAlternation = [&](const Parser::Alternation& alternation) {
        std::vector<std::int32_t> jumps;
        for (std::size_t b = 0; b < alternation.branches.size(); ++b) {
            const bool last = b + 1 == alternation.branches.size();
            const std::int32_t split = last ? -1 : emit(Instruction{Op::split});
            for (const Parser::Item& item : alternation.branches[b]) {
                switch (item.kind) {
                case Parser::Item::Kind::atom:
                    emitAtom(item);
                    break;
                case Parser::Item::Kind::start:
                    emit(Instruction{Op::start});
                    break;
                case Parser::Item::Kind::end:
                    emit(Instruction{Op::end});
                    break;
                case Parser::Item::Kind::group:
                    if (item.capture >= 0) {
                        emit(Instruction{Op::save, 0, 2 * item.capture});
                    }
                    emitAlternation(*item.inner);
                    if (item.capture >= 0) {
                        emit(Instruction{Op::save, 0, 2 * item.capture + 1});
                    }
                    break;
                }
                // Leaves some targets unset, but such a program never runs: enclosing calls stop
                // at this same test and compile then discards the code.
                if (code.size() > kMaxCode) {
                    return;
                }
            }
            if (!last) {
                jumps.push_back(emit(Instruction{Op::jump}));
                code[static_cast<std::size_t>(split)].x = split + 1;
                code[static_cast<std::size_t>(split)].y = here();
            }
        }
        for (const std::int32_t jump : jumps) {
            code[static_cast<std::size_t>(jump)].x = here();
        }
    };

    emit(Instruction{Op::save, 0, 0});
    emitAlternation(*parsed);
    emit(Instruction{Op::save, 0, 1});
    emit(Instruction{Op::match});
    if (code.size() > kMaxCode) {
        return std::nullopt;
    }
    // Index 0 holds the opening save, so a '^' binding the whole pattern sits at 1, and only
    // position 0 needs trying. "^a|b" has a split there and "(^a)" a save, so both are tried at
    // every position.
    regex.m_anchored = code[1].op == Op::start;
    return regex;
}

// Finds the leftmost match; at one start position the first path in split order wins, not the
// longest. When found, groups gets the whole match and then each capturing group, empty for one
// that took no part. With the other outcomes groups is left untouched.
AsciiRegex::Outcome AsciiRegex::firstMatch(std::string_view text, std::vector<std::string>* groups) const {
    // A choice not yet tried (slot < 0), or a group bound to restore when backtracking passes it.
    struct Frame {
        std::int32_t pc;
        std::int32_t at;
        std::int32_t slot;
        std::int32_t old;
    };
    thread_local std::vector<Frame> stack;
    // A search near the step limit grows the stack far past what URL patterns need; that is not kept.
    struct Release {
        ~Release() {
            if (stack.capacity() > kKeptFrames) {
                std::vector<Frame>().swap(stack);
            }
        }
    } release;
    std::array<std::int32_t, 2 * (kMaxGroups + 1)> slots{};
    const auto n = static_cast<std::int32_t>(text.size());
    // Set once per call, so failed start positions draw on the same budget as the one that
    // matches.
    int steps = kStepLimit;

    // Position n is tried as well, so "$" can match after the last byte.
    for (std::int32_t from = 0; from <= n; ++from) {
        stack.clear();
        slots.fill(-1);
        std::int32_t pc = 0;
        std::int32_t at = from;
        for (;;) {
            if (--steps < 0) {
                return Outcome::gaveUp;
            }
            const Instruction& in = m_code[static_cast<std::size_t>(pc)];
            bool ok = true;
            switch (in.op) {
            case Op::byte:
                ok = at < n && text[static_cast<std::size_t>(at)] == in.byte;
                ++at;
                ++pc;
                break;
            case Op::set: {
                const auto c = static_cast<unsigned char>(at < n ? text[static_cast<std::size_t>(at)] : 0);
                const Set& set = m_sets[static_cast<std::size_t>(in.x)];
                ok = at < n && c < 0x80 && ((set[c / 64] >> (c % 64)) & 1) != 0;
                ++at;
                ++pc;
                break;
            }
            case Op::any:
                ok = at < n && !isLineTerminator(text[static_cast<std::size_t>(at)]);
                ++at;
                ++pc;
                break;
            case Op::split:
                // x is followed now; y is kept with the current position for when x fails.
                stack.push_back(Frame{in.y, at, -1, 0});
                pc = in.x;
                break;
            case Op::jump:
                pc = in.x;
                break;
            case Op::save:
                // The old bound is pushed before it is overwritten. For "(?:(a)c|ab)" on "ab",
                // group 1 is bound to "a", 'c' fails, and popping this frame unbinds the group
                // before the second branch runs.
                stack.push_back(Frame{0, 0, in.x, slots[static_cast<std::size_t>(in.x)]});
                slots[static_cast<std::size_t>(in.x)] = at;
                ++pc;
                break;
            case Op::start:
                ok = at == 0;
                ++pc;
                break;
            case Op::end: {
                // The end, or before a last line terminator that does not split a CR LF, or before a
                // last CR LF.
                const auto c = [&](std::int32_t k) { return text[static_cast<std::size_t>(k)]; };
                // In "a\r\n" positions 1 and 3 pass but 2 does not, as it lies inside the CR LF;
                // in "a\n" both 1 and 2 pass.
                ok = at == n ||
                     (at == n - 1 && isLineTerminator(c(at)) &&
                      !(c(at) == '\n' && at > 0 && c(at - 1) == '\r')) ||
                     (at == n - 2 && c(at) == '\r' && c(at + 1) == '\n');
                ++pc;
                break;
            }
            case Op::match:
                if (groups != nullptr) {
                    groups->clear();
                    for (std::int32_t g = 0; g <= m_groups; ++g) {
                        const std::int32_t begin = slots[static_cast<std::size_t>(2 * g)];
                        const std::int32_t end = slots[static_cast<std::size_t>(2 * g + 1)];
                        groups->emplace_back(begin >= 0 && end >= begin
                                                 ? text.substr(static_cast<std::size_t>(begin),
                                                               static_cast<std::size_t>(end - begin))
                                                 : std::string_view());
                    }
                }
                return Outcome::found;
            }
            if (ok) {
                continue;
            }
            // Back to the latest choice not yet tried, undoing the groups bound since.
            bool resumed = false;
            // Frames come off newest first, so a slot saved several times ends with its oldest
            // value. An empty stack means this start position has no path left.
            while (!stack.empty()) {
                const Frame frame = stack.back();
                stack.pop_back();
                if (frame.slot >= 0) {
                    slots[static_cast<std::size_t>(frame.slot)] = frame.old;
                    continue;
                }
                pc = frame.pc;
                at = frame.at;
                resumed = true;
                break;
            }
            if (!resumed) {
                break;
            }
        }
        if (m_anchored) {
            break;
        }
    }
    return Outcome::notFound;
}

} // namespace quorvelin
