#pragma once

#include "UI/Json/JSONNode.h"
#include "UI/Json/RoleText.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

enum class JSONBodyMode { tree, pretty, raw };
inline constexpr std::array<JSONBodyMode, 3> kJSONBodyModes{JSONBodyMode::tree, JSONBodyMode::pretty,
                                                            JSONBodyMode::raw};
// "Tree", "Pretty", "Raw".
std::string_view modeTitle(JSONBodyMode mode);
std::optional<JSONBodyMode> modeFromTitle(std::string_view title);

// One line of the tree: a node's own row, or the row that closes an open container.
struct JSONBodyRow {
    std::uint32_t node = 0;
    bool closing = false;
    bool operator==(const JSONBodyRow&) const = default;
};

// What a tree row shows, in points and pieces of text; the widget only lays it out and paints it.
struct RowPiece {
    std::u16string text;
    TextRole role = TextRole::muted;
    // In the small monospaced font (the count of a closed container) rather than the regular one.
    bool small = false;
    // A key or a value: painted with the find, and selectable as a value.
    bool findable = false;
    // A scalar's value: shown on at most six lines.
    bool value = false;
    bool operator==(const RowPiece&) const = default;
};

struct RowLine {
    enum class Disclosure { none, open, closed };
    // Where the text starts; a disclosure is drawn in the 8 points before it.
    double textOffset = 0;
    Disclosure disclosure = Disclosure::none;
    std::vector<RowPiece> pieces;
    bool operator==(const RowLine&) const = default;
};

struct RowModel {
    std::vector<RowLine> lines;
    // A click on the row opens or closes its container.
    bool toggles = false;
    bool operator==(const RowModel&) const = default;
};

// A text block of the body area with its optional footnote.
struct BodyBlock {
    RoleText text;
    std::optional<std::string> footnote;
    bool operator==(const BodyBlock&) const = default;
};

// What the control bar holds.
struct JSONBodyControls {
    bool modePicker = false;
    // "Expand"/"Collapse", or "All"/"None" when narrow; empty when not shown.
    std::string expandTitle;
    std::string collapseTitle;
    // "not JSON" or "truncated — not parseable as JSON" when there is no tree.
    std::optional<std::string> status;
    bool editorButton = false;
    // "no matches", "1 match", "N matches"; absent without a find text.
    std::optional<std::string> matchLabel;
    bool matchesFound = false;
    std::string sizeLabel;
    bool operator==(const JSONBodyControls&) const = default;
};

// The view state of the JSON body viewer and every decision it makes, without the widgets: the
// parsed body, the open containers, the mode, the rows, the counts and the labels. Texts are UTF-16
// as the views hold them. UI thread; not shared.
class JSONBodyState {
public:
    static constexpr std::size_t kRowLimit = 4000;
    static constexpr std::size_t kTextLimit = 20000;
    static constexpr std::size_t kExpansionBudget = 200;
    static constexpr std::size_t kExpandAllBudget = 4000;

    // A narrow viewer (0 < width < 200; 0 is not measured yet) indents by 7 points a level, a wide
    // one by 9.
    static bool isNarrow(double width);
    static double indentStep(bool narrow);

    // A new body, or the same one shown again. A text other than the last one parsed is parsed
    // (unless binary), the mode goes back to Tree and the open containers to the default expansion;
    // then the containers holding matches of the find text are opened. True when it parsed.
    bool setText(std::u16string text, bool isBinary);
    // Opens the containers that hold matches of `find`; closes nothing.
    void setFind(std::u16string find);
    void setMode(JSONBodyMode mode) { m_mode = mode; }
    // Opens the containers among the first 4000 nodes in document order, and closes the rest.
    void expandAll();
    // Leaves only the root open.
    void collapse();
    // A click on a row: toggles the container of a row whose node has children (its closing row
    // too). False when the click does nothing.
    bool toggle(JSONBodyRow row);

    const std::optional<JSONDocument>& document() const { return m_document; }
    const ExpansionSet& expanded() const { return m_expanded; }
    bool isExpanded(const JSONNode& node) const;
    JSONBodyMode mode() const { return m_mode; }
    const std::u16string& text() const { return m_text; }
    const std::u16string& find() const { return m_find; }

    // The tree's rows in document order: the open containers' descendants and closing rows, at
    // most 4000 node rows plus the closing rows of the containers open where the list was cut.
    std::vector<JSONBodyRow> visibleRows() const;
    // The row-limit line, when `rowCount` rows reach the limit.
    static std::optional<std::string> rowLimitLine(std::size_t rowCount);
    RowModel rowModel(JSONBodyRow row, bool narrow) const;

    // Matches of the find text as the current mode counts them: tree nodes whose key or scalar
    // value matches (or occurrences in the whole text without a tree), occurrences in the printed
    // text, or in the raw text shown. 0 without a find text.
    std::size_t matchCount() const;

    // The body printed (at most 20000 characters and the piece that passes them).
    const BodyBlock& prettyBlock() const;
    // The first 20000 characters of the text, all in the text role.
    BodyBlock rawBlock() const;

    // `realBytes` is the size of a binary body as the embedder knows it (the text is only a
    // preview of it); otherwise the size is the text's in UTF-8.
    JSONBodyControls controls(bool narrow, bool truncated, bool hasEditor,
                              std::optional<std::uint64_t> realBytes) const;

private:
    // Every member name and scalar value of the document in one text, each followed by U+0000, so
    // that one search finds the matches of all of them.
    struct Haystack {
        std::u16string text;
        std::vector<std::uint32_t> starts;
        std::vector<std::uint32_t> nodes;
        std::vector<std::uint8_t> kinds;
    };

    void revealMatches();
    // Per node: 1 when its member name matches the find text, 2 when its scalar value does.
    const std::vector<std::uint8_t>& hits() const;
    const Haystack& haystack() const;
    std::u16string_view rawShown() const;

    std::u16string m_text;
    std::optional<std::u16string> m_parsedFor;
    bool m_isBinary = false;
    std::size_t m_bytes = 0;
    std::u16string m_find;
    std::optional<JSONDocument> m_document;
    ExpansionSet m_expanded;
    JSONBodyMode m_mode = JSONBodyMode::tree;

    mutable std::optional<BodyBlock> m_pretty;
    mutable std::optional<std::vector<std::uint8_t>> m_hits;
    mutable std::optional<Haystack> m_haystack;
    mutable std::optional<std::size_t> m_characterCount;
};

} // namespace quorvelin
