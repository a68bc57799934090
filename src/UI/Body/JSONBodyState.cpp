/*
 * Turns a body text into a parsed document, a set of open containers and the rows, blocks and
 * labels drawn from them. setText() parses and resets, and setFind() changes the search; both
 * finish in revealMatches(), which opens containers on the way to a match. The search results, the
 * joined search text, the printed text and the character count are computed on first use by const
 * methods and kept until their input changes. Rows refer to nodes by index, so a row list belongs
 * to the document and expansion it was made from.
 */
#include "UI/Body/JSONBodyState.h"

#include "UI/Body/SizeLabel.h"
#include "UI/Json/FindMatches.h"
#include "UI/Json/JSONParser.h"
#include "UI/Json/Utf16Text.h"

#include <algorithm>

namespace quorvelin {

namespace {

using Kind = JSONNode::Kind;

// Bits that combine in one byte per node: 3 means that both the key and the value match.
constexpr std::uint8_t kKeyHit = 1;
constexpr std::uint8_t kValueHit = 2;
// Text starts this far right of the indent. At depth 2 a wide row starts at 2 * 9 + 8 = 26 points;
// in a narrow viewer the key starts at 22 and its value, on the line below, at 28.
constexpr double kDisclosureWidth = 8;
constexpr double kNarrowValueOffset = 14;

bool contains(std::u16string_view text, std::u16string_view find) {
    return countMatches(text, find) > 0;
}

RowPiece punctuation(std::u16string_view text) {
    return RowPiece{std::u16string(text), TextRole::muted};
}

// The quotes belong to the display: hits() searches the member name without them.
RowPiece keyPiece(const JSONNode& node) {
    return RowPiece{utf16::fromUtf8(JSONNode::quote(node.memberName())), TextRole::text, false, true};
}

// Meant for scalars; rowModel() draws containers from brackets and a summary instead.
RowPiece valuePiece(const JSONNode& node) {
    switch (node.kind()) {
    case Kind::string:
        return RowPiece{utf16::fromUtf8(JSONNode::quote(node.literal())), TextRole::jsonString, false, true,
                        true};
    case Kind::number:
        return RowPiece{utf16::fromUtf8(node.literal()), TextRole::jsonNumber, false, true, true};
    default:
        return RowPiece{utf16::fromUtf8(node.literal()), TextRole::jsonLiteral, false, true, true};
    }
}

// An open container gets its comma on the closing row, not on the row with the opening bracket.
void appendComma(const JSONNode& node, std::vector<RowPiece>& pieces) {
    if (!node.isLast()) {
        pieces.push_back(punctuation(u","));
    }
}

// The root and the elements of an array have no key to show or search.
bool isMember(const JSONNode& node) {
    return node.parentIndex() != JSONNode::kNoParent && !node.inArray();
}

} // namespace

std::string_view modeTitle(JSONBodyMode mode) {
    switch (mode) {
    case JSONBodyMode::tree:
        return "Tree";
    case JSONBodyMode::pretty:
        return "Pretty";
    case JSONBodyMode::raw:
        break;
    }
    return "Raw";
}

// The comparison is exact, including case: "tree" gives no mode, "Tree" does.
std::optional<JSONBodyMode> modeFromTitle(std::string_view title) {
    for (const JSONBodyMode mode : kJSONBodyModes) {
        if (modeTitle(mode) == title) {
            return mode;
        }
    }
    return std::nullopt;
}

bool JSONBodyState::isNarrow(double width) {
    return width > 0 && width < 200;
}

double JSONBodyState::indentStep(bool narrow) {
    return narrow ? 7 : 9;
}

bool JSONBodyState::setText(std::u16string text, bool isBinary) {
    // m_parsedFor is empty until the first call, so even an empty first text goes through the
    // parsing path. Showing the same text again keeps the mode and the open containers, but opens
    // those with matches once more.
    if (m_parsedFor && *m_parsedFor == text) {
        revealMatches();
        return false;
    }
    m_text = std::move(text);
    m_parsedFor = m_text;
    m_mode = JSONBodyMode::tree;
    // The cached results describe the old text. They have to go before revealMatches() below,
    // which would otherwise apply the hits of the old nodes to the new document.
    m_pretty.reset();
    m_hits.reset();
    m_haystack.reset();
    m_characterCount.reset();
    const std::string bytes = utf16::toUtf8(m_text);
    m_bytes = bytes.size();
    // A binary body ends up without a document, just like a text that does not parse.
    m_document = isBinary ? std::nullopt : JSONParser::parse(bytes);
    m_expanded =
        m_document ? JSONNode::defaultExpansion(m_document->root(), kExpansionBudget) : ExpansionSet{};
    revealMatches();
    return true;
}

void JSONBodyState::setFind(std::u16string find) {
    if (find != m_find) {
        m_find = std::move(find);
        // The joined search text depends on the document alone and is kept, so a new find text
        // costs a search but no rebuild.
        m_hits.reset();
    }
    // Runs for an unchanged find text too, which reopens matching containers that were closed in
    // the meantime.
    revealMatches();
}

void JSONBodyState::expandAll() {
    if (!m_document) {
        return;
    }
    ExpansionSet opened;
    // The budget counts nodes, not containers: in an array of 5000 empty arrays, the root and the
    // first 3999 elements are opened.
    const std::size_t count = std::min(m_document->nodeCount(), kExpandAllBudget);
    for (std::uint32_t i = 0; i < count; ++i) {
        const JSONNode node = m_document->node(i);
        if (node.isContainer()) {
            opened.insert(node.containerId());
        }
    }
    m_expanded = std::move(opened);
}

void JSONBodyState::collapse() {
    if (m_document) {
        m_expanded = ExpansionSet{m_document->root().containerId()};
    }
}

bool JSONBodyState::toggle(JSONBodyRow row) {
    // Rejects a row whose index lies past the end of the current document, such as one kept from a
    // longer body.
    if (!m_document || row.node >= m_document->nodeCount()) {
        return false;
    }
    const JSONNode node = m_document->node(row.node);
    if (!node.isContainer() || node.childCount() == 0) {
        return false;
    }
    // erase() returns how many entries it removed, so 0 means that the container was closed and is
    // now to be opened.
    if (m_expanded.erase(node.containerId()) == 0) {
        m_expanded.insert(node.containerId());
    }
    return true;
}

bool JSONBodyState::isExpanded(const JSONNode& node) const {
    return node.isContainer() && m_expanded.count(node.containerId()) > 0;
}

// Walks the nodes by index with a stack of open containers. endIndex() is the index just past a
// node's subtree, so a closed container is skipped in one jump. For {"a":[1],"b":2} with both
// containers open, the rows are 0, 1, 2, closing 1, 3, closing 0.
std::vector<JSONBodyRow> JSONBodyState::visibleRows() const {
    std::vector<JSONBodyRow> rows;
    if (!m_document) {
        return rows;
    }
    const auto end = static_cast<std::uint32_t>(m_document->nodeCount());
    std::vector<std::uint32_t> open;
    std::uint32_t at = 0;
    while (true) {
        // Several containers can end at the same index: in [[1]] both close at index 3, the inner
        // one first. This runs before the end test so that the last closing rows are still added.
        while (!open.empty() && at == m_document->node(open.back()).endIndex()) {
            rows.push_back(JSONBodyRow{open.back(), true});
            open.pop_back();
        }
        if (at >= end) {
            break;
        }
        // The row count never shrinks, so once the limit is reached each further pass leaves one
        // more container until none is open.
        if (rows.size() >= kRowLimit) {
            // Nothing more of the innermost open container; its closing row still follows.
            at = open.empty() ? end : m_document->node(open.back()).endIndex();
            continue;
        }
        rows.push_back(JSONBodyRow{at, false});
        const JSONNode node = m_document->node(at);
        if (node.childCount() > 0 && isExpanded(node)) {
            open.push_back(at);
            ++at;
        } else {
            at = node.endIndex();
        }
    }
    return rows;
}

std::optional<std::string> JSONBodyState::rowLimitLine(std::size_t rowCount) {
    if (rowCount < kRowLimit) {
        return std::nullopt;
    }
    return "\u2026 row limit reached \u2014 collapse a node or switch to Pretty";
}

// A row outside the document gives a model without lines. The toggle flag is set before the
// closing row returns, so a click on either bracket row works.
RowModel JSONBodyState::rowModel(JSONBodyRow row, bool narrow) const {
    RowModel model;
    if (!m_document || row.node >= m_document->nodeCount()) {
        return model;
    }
    const JSONNode node = m_document->node(row.node);
    const double indent = indentStep(narrow) * node.depth();
    const bool object = node.kind() == Kind::object;
    model.toggles = node.isContainer() && node.childCount() > 0;
    if (row.closing) {
        RowLine line{
            indent + kDisclosureWidth, RowLine::Disclosure::none, {punctuation(object ? u"}" : u"]")}};
        appendComma(node, line.pieces);
        model.lines.push_back(std::move(line));
        return model;
    }
    // A narrow viewer puts a scalar member on two lines, key above value, with the comma after the
    // value. Containers and array elements keep a single line.
    if (narrow && isMember(node) && !node.isContainer()) {
        model.lines.push_back(RowLine{
            indent + kDisclosureWidth, RowLine::Disclosure::none, {keyPiece(node), punctuation(u":")}});
        RowLine value{indent + kNarrowValueOffset, RowLine::Disclosure::none, {valuePiece(node)}};
        appendComma(node, value.pieces);
        model.lines.push_back(std::move(value));
        return model;
    }
    RowLine line{indent + kDisclosureWidth, RowLine::Disclosure::none, {}};
    if (node.isContainer()) {
        line.disclosure = isExpanded(node) ? RowLine::Disclosure::open : RowLine::Disclosure::closed;
    }
    if (isMember(node)) {
        line.pieces.push_back(keyPiece(node));
        line.pieces.push_back(punctuation(u": "));
    }
    if (!node.isContainer()) {
        line.pieces.push_back(valuePiece(node));
        appendComma(node, line.pieces);
    } else if (node.childCount() == 0) {
        line.pieces.push_back(punctuation(object ? u"{}" : u"[]"));
        appendComma(node, line.pieces);
    } else if (isExpanded(node)) {
        line.pieces.push_back(punctuation(object ? u"{" : u"["));
    } else {
        const std::string summary = node.summary();
        line.pieces.push_back(punctuation(object ? u"{ " : u"[ "));
        // Drops two bytes at each end of the summary, since the brackets are separate pieces here:
        // "{ 12 }" would leave "12" for the small font. The summary must be at least four bytes
        // long.
        line.pieces.push_back(RowPiece{
            utf16::fromUtf8(std::string_view(summary).substr(2, summary.size() - 4)), TextRole::muted, true});
        line.pieces.push_back(punctuation(object ? u" }" : u" ]"));
        appendComma(node, line.pieces);
    }
    model.lines.push_back(std::move(line));
    return model;
}

// starts, nodes and kinds are parallel, one entry per name or value, and starts ascends. For
// {"a":1} the text holds "a" and "1", each with its terminator; starts is 0, 2, nodes is 1, 1 and
// kinds is 1, 2.
const JSONBodyState::Haystack& JSONBodyState::haystack() const {
    if (m_haystack) {
        return *m_haystack;
    }
    m_haystack.emplace();
    Haystack& haystack = *m_haystack;
    const std::uint32_t count = m_document ? std::uint32_t(m_document->nodeCount()) : 0;
    const auto add = [&haystack](std::uint32_t node, std::uint8_t kind, std::string_view text) {
        haystack.starts.push_back(std::uint32_t(haystack.text.size()));
        haystack.nodes.push_back(node);
        haystack.kinds.push_back(kind);
        utf16::append(haystack.text, text);
        haystack.text.push_back(u'\0');
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const JSONNode node = m_document->node(i);
        if (isMember(node)) {
            add(i, kKeyHit, node.memberName());
        }
        if (!node.isContainer()) {
            add(i, kValueHit, node.literal());
        }
    }
    return haystack;
}

// The result has one byte per node, all zero without a find text. The reference holds until
// setText() or setFind() resets the cache.
const std::vector<std::uint8_t>& JSONBodyState::hits() const {
    if (m_hits) {
        return *m_hits;
    }
    m_hits.emplace(m_document ? m_document->nodeCount() : 0, std::uint8_t(0));
    if (!m_document || m_find.empty()) {
        return *m_hits;
    }
    if (m_find.find(u'\0') == std::u16string::npos) {
        // U+0000 is a cluster of its own that only a find text holding it matches, so no match of
        // this one search runs from one name or value into the next.
        const Haystack& all = haystack();
        for (const FindMatch& match : findMatches(all.text, m_find)) {
            // Finds the last segment that starts at or before the match. With starts 0, 4, 9 and a
            // match at 6, upper_bound gives index 2 and the segment is 1. The first start is 0, so
            // the result cannot fall below zero.
            const auto segment = std::size_t(
                std::upper_bound(all.starts.begin(), all.starts.end(), match.start) - all.starts.begin() - 1);
            (*m_hits)[all.nodes[segment]] |= all.kinds[segment];
        }
        return *m_hits;
    }
    // A find text that holds U+0000 could match across the terminators of the joined text, so each
    // name and value is searched by itself.
    std::u16string scratch;
    for (std::uint32_t i = 0; i < m_hits->size(); ++i) {
        const JSONNode node = m_document->node(i);
        std::uint8_t hit = 0;
        if (isMember(node)) {
            scratch.clear();
            utf16::append(scratch, node.memberName());
            hit |= contains(scratch, m_find) ? kKeyHit : 0;
        }
        if (!node.isContainer()) {
            scratch.clear();
            utf16::append(scratch, node.literal());
            hit |= contains(scratch, m_find) ? kValueHit : 0;
        }
        (*m_hits)[i] = hit;
    }
    return *m_hits;
}

// Only adds to the open containers. Searching {"a":[1]} for "1" marks node 2, which opens the
// array at node 1, which in turn opens the root.
void JSONBodyState::revealMatches() {
    if (!m_document || m_find.empty()) {
        return;
    }
    const std::vector<std::uint8_t>& hit = hits();
    // Children come after their parent in document order, so one backward pass sees every child
    // before its container.
    std::vector<std::uint8_t> below(hit.size(), 0);
    for (std::uint32_t i = std::uint32_t(hit.size()); i-- > 0;) {
        const JSONNode node = m_document->node(i);
        bool matches = false;
        if (node.isContainer()) {
            // A container whose own key matches is opened as well, even when nothing inside it
            // matches.
            matches = (hit[i] & kKeyHit) != 0 || below[i] != 0;
            if (matches) {
                m_expanded.insert(node.containerId());
            }
        } else {
            matches = hit[i] != 0;
        }
        if (matches && node.parentIndex() != JSONNode::kNoParent) {
            below[node.parentIndex()] = 1;
        }
    }
}

std::size_t JSONBodyState::matchCount() const {
    if (m_find.empty()) {
        return 0;
    }
    if (m_mode == JSONBodyMode::tree && !m_document) {
        // Without a tree the whole text is searched, including what lies beyond the part that
        // rawBlock() shows.
        return countMatches(m_text, m_find);
    }
    if (m_mode == JSONBodyMode::tree) {
        const std::vector<std::uint8_t>& hit = hits();
        std::size_t count = 0;
        for (std::uint32_t i = 0; i < hit.size(); ++i) {
            const bool scalar = !m_document->node(i).isContainer();
            // A node counts once even when both key and value match: for {"a":"a"} and the find
            // text "a" the tree counts 1, while the printed text holds 2 occurrences. Nodes inside
            // closed containers count too.
            count += (hit[i] & kKeyHit) != 0 || (scalar && (hit[i] & kValueHit) != 0) ? 1 : 0;
        }
        return count;
    }
    if (m_mode == JSONBodyMode::pretty && m_document) {
        return countMatches(prettyBlock().text.text, m_find);
    }
    return countMatches(rawShown(), m_find);
}

// Printed once per body and kept until setText() parses another text. Without a document the block
// stays empty.
const BodyBlock& JSONBodyState::prettyBlock() const {
    if (!m_pretty) {
        m_pretty.emplace();
        if (m_document) {
            JSONNode::Printed printed = m_document->root().pretty(kTextLimit);
            m_pretty->text = std::move(printed.text);
            if (!printed.complete) {
                m_pretty->footnote = "showing the first " + std::to_string(kTextLimit) +
                                     " characters \u2014 switch to Tree for the rest";
            }
        }
    }
    return *m_pretty;
}

// The view points into m_text, so it must not be kept across setText(). Its size is in UTF-16 code
// units, while the limit counts graphemes.
std::u16string_view JSONBodyState::rawShown() const {
    return std::u16string_view(m_text).substr(0, utf16::graphemePrefixLength(m_text, kTextLimit));
}

BodyBlock JSONBodyState::rawBlock() const {
    BodyBlock block;
    const std::u16string_view shown = rawShown();
    block.text.text = std::u16string(shown);
    if (!shown.empty()) {
        block.text.runs.push_back(RoleRun{0, shown.size(), TextRole::text});
    }
    if (shown.size() < m_text.size()) {
        // Counting goes through the whole text, so it is done only when the view was cut, and then
        // kept for later calls.
        if (!m_characterCount) {
            m_characterCount = utf16::graphemeCount(m_text);
        }
        if (*m_characterCount > kTextLimit) {
            block.footnote = "showing first " + std::to_string(kTextLimit) + " characters of " +
                             std::to_string(*m_characterCount);
        }
    }
    return block;
}

JSONBodyControls JSONBodyState::controls(bool narrow, bool truncated, bool hasEditor,
                                         std::optional<std::uint64_t> realBytes) const {
    JSONBodyControls controls;
    if (m_document) {
        controls.modePicker = true;
        if (m_mode == JSONBodyMode::tree) {
            controls.expandTitle = narrow ? "All" : "Expand";
            controls.collapseTitle = narrow ? "None" : "Collapse";
        }
    } else if (!m_text.empty()) {
        // An empty body gets neither a mode picker nor a status.
        controls.status = truncated ? "truncated \u2014 not parseable as JSON" : "not JSON";
    }
    controls.editorButton = hasEditor && !m_text.empty();
    if (!m_find.empty()) {
        // The count follows the current mode, so the label can change when the mode does, with the
        // same find text.
        const std::size_t count = matchCount();
        controls.matchLabel = count == 0   ? std::string("no matches")
                              : count == 1 ? std::string("1 match")
                                           : std::to_string(count) + " matches";
        controls.matchesFound = count > 0;
    }
    controls.sizeLabel = sizeLabel(realBytes.value_or(m_bytes));
    return controls;
}

} // namespace quorvelin
