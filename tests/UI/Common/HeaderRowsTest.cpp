/*
 * Covers the conversion between a header map and the list of rows that stands for it.
 * rowsFromHeaders sorts the keys and gives each row an id of its own; headersFromRows drops the
 * ids and the rows with blank keys. Rows can hold duplicate and blank keys, so only the way from
 * map to rows and back is expected to lose nothing.
 */
#include "UI/Common/HeaderRows.h"

#include <gtest/gtest.h>
#include <set>

namespace quorvelin {
namespace {

using Headers = std::map<std::string, std::string>;

std::vector<std::string> keysOf(const std::vector<HeaderRow>& rows) {
    std::vector<std::string> keys;
    for (const HeaderRow& row : rows) {
        keys.push_back(row.key);
    }
    return keys;
}

TEST(HeaderRows, RowsComeSortedByScalarValueAfterComposition) {
    // "e" + U+0301 composes to U+00E9, which sorts after "z"; upper case sorts before lower case.
    const Headers headers{
        {"accept", "*/*"}, {"Content-Type", "text/plain"},
        {"X-Trace", ""},   {"e\u0301tag", "1"},
        {"zeta", "z"},     {"B", "b"},
    };
    // The map itself holds the accented key between "accept" and "zeta", as its first byte is a
    // plain "e". Rows in plain map order would therefore fail here.
    const std::vector<HeaderRow> rows = rowsFromHeaders(headers);
    EXPECT_EQ(keysOf(rows),
              (std::vector<std::string>{"B", "Content-Type", "X-Trace", "accept", "zeta", "e\u0301tag"}));
    // Keys and values as they were, nothing trimmed or composed.
    EXPECT_EQ(rows[5].value, "1");
    EXPECT_EQ(rows[2].value, "");
    EXPECT_TRUE(rowsFromHeaders({}).empty());
}

TEST(HeaderRows, EveryRowMadeHasAFreshId) {
    const Headers headers{{"A", "1"}, {"B", "2"}};
    const auto first = rowsFromHeaders(headers);
    const auto second = rowsFromHeaders(headers);
    std::set<Uuid> ids;
    for (const auto& rows : {first, second}) {
        for (const HeaderRow& row : rows) {
            ids.insert(row.id);
        }
    }
    EXPECT_EQ(ids.size(), 4u);
    // Keys and values are the same in both lists, so they differ only because comparing rows takes
    // the id into account.
    EXPECT_NE(first, second);
    EXPECT_NE(HeaderRow{}.id, HeaderRow{}.id);
}

TEST(HeaderRows, RowsBackToAMap) {
    // Input rows are a vector of pairs, not a map, so that a case can repeat a key and fix the
    // order: with A=1 before A=2, the result holds 2.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> rows;
        Headers expected;
    } cases[] = {
        {"no rows", {}, {}},
        {"only blank keys", {{"", "x"}, {" \t", "y"}}, {}},
        {"later row wins, case matters", {{"A", "1"}, {"A", "2"}, {"a", "3"}}, {{"A", "2"}, {"a", "3"}}},
        {"blank keys dropped, a line break is not blank, ideographic space is",
         {{" ", "x"}, {"\n", "y"}, {"\u3000", "z"}, {"\u00A0Key", "v"}},
         {{"\n", "y"}, {"\u00A0Key", "v"}}},
        {"keys and values untrimmed", {{" Accept ", " json "}}, {{" Accept ", " json "}}},
        {"an empty value is kept", {{"X-Empty", ""}}, {{"X-Empty", ""}}},
    };
    for (const auto& each : cases) {
        std::vector<HeaderRow> rows;
        for (const auto& [key, value] : each.rows) {
            rows.push_back(HeaderRow{Uuid::random(), key, value});
        }
        EXPECT_EQ(headersFromRows(rows), each.expected) << each.name;
    }
}

// Holds for keys that are not blank, as a blank one would be dropped on the way back.
TEST(HeaderRows, AMapSurvivesTheRoundTrip) {
    const Headers headers{{"Content-Type", "application/json"}, {"x-b", "2"}, {"X-A", "1"}};
    EXPECT_EQ(headersFromRows(rowsFromHeaders(headers)), headers);
}

} // namespace
} // namespace quorvelin
