/*
 * Checks how a query is split into terms, which captured requests those terms keep, and how the
 * kept ones are ordered. The tests use plain entries in a deque, oldest first, and compare ids, so
 * a failure shows the wrong order directly. TrafficFilter and TrafficSort are tried separately,
 * and visibleTraffic joins them: filter first, then sort.
 */
#include "UI/MainPanel/TrafficFilter.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using Kind = TrafficFilter::Term::Kind;

// An entry without an app differs from one with an empty app name, hence the optional. The
// remaining fields keep their defaults.
TrafficEntry entry(std::string id, std::string method, std::string url, std::int64_t status,
                   std::optional<std::string> app = std::nullopt) {
    TrafficEntry e;
    e.id = std::move(id);
    e.method = std::move(method);
    e.url = std::move(url);
    e.status = status;
    e.app = std::move(app);
    return e;
}

std::vector<std::string> ids(const std::vector<TrafficEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) {
        result.push_back(e.id);
    }
    return result;
}

TEST(TrafficFilter, ClassifiesTokens) {
    struct Case {
        std::string query;
        std::vector<TrafficFilter::Term> terms;
    };
    // Length decides first: three characters that read as an integer are a status, so "+20" and
    // "007" qualify while "20" and "2000" stay text. A digit followed by xx in either case is a
    // status class. Anything else is text, lower-cased beyond ASCII too, and Unicode spaces
    // separate terms as well. Repeated terms are kept.
    const std::vector<Case> cases = {
        {"", {}},
        {" \t\n\r\u2003 ", {}},
        {"404", {{Kind::status, 404, {}}}},
        {"+20", {{Kind::status, 20, {}}}},
        {"-20", {{Kind::status, -20, {}}}},
        {"007", {{Kind::status, 7, {}}}},
        {"5xx", {{Kind::statusClass, 5, {}}}},
        {"5XX", {{Kind::statusClass, 5, {}}}},
        {"0xx", {{Kind::statusClass, 0, {}}}},
        {"axx", {{Kind::text, 0, "axx"}}},
        {"20", {{Kind::text, 0, "20"}}},
        {"2000", {{Kind::text, 0, "2000"}}},
        {"+-1", {{Kind::text, 0, "+-1"}}},
        {"4 4", {{Kind::text, 0, "4"}, {Kind::text, 0, "4"}}},
        {"GET", {{Kind::text, 0, "get"}}},
        {"ÄBC", {{Kind::text, 0, "äbc"}}},
        {"a\tb\nc\u2028d\u3000e",
         {{Kind::text, 0, "a"},
          {Kind::text, 0, "b"},
          {Kind::text, 0, "c"},
          {Kind::text, 0, "d"},
          {Kind::text, 0, "e"}}},
        {"  login  login ", {{Kind::text, 0, "login"}, {Kind::text, 0, "login"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(TrafficFilter(c.query).terms(), c.terms);
    }
}

TEST(TrafficFilter, MatchesEntries) {
    // Adds the rule name and error text, two fields that a text term also searches.
    auto withFields = [](TrafficEntry e, std::optional<std::string> rule, std::optional<std::string> error) {
        e.ruleName = std::move(rule);
        e.error = std::move(error);
        return e;
    };
    // The path number 14045 contains 404, so this entry answers the query "404" although its
    // status is 200.
    const TrafficEntry ok = entry("ok", "GET", "https://api.example.com/Users/14045", 200);
    const TrafficEntry missing = entry("missing", "Get", "https://api.example.com/x", 404, "Shop");
    const TrafficEntry failed = entry("failed", "POST", "https://api.example.com/y", 503);
    const TrafficEntry pending = entry("pending", "PUT", "https://api.example.com/z", 0);
    // A negative status belongs to class 0, as a division by 100 that truncates gives: -50 / 100
    // is 0.
    const TrafficEntry negative = entry("negative", "PATCH", "https://api.example.com/n", -50);
    const TrafficEntry stub =
        withFields(entry("stub", "DELETE", "https://api.example.com/s", 201), "Login Stub", "Timed Out");
    const std::deque<TrafficEntry> all = {ok, missing, failed, pending, negative, stub};

    struct Case {
        std::string query;
        std::vector<std::string> kept;
    };
    // An entry must satisfy each term, so "get shop users" keeps nothing: "missing" has the method
    // and the app but no "users" in its URL. A method has to match whole, which is why "ge" finds
    // nothing, while app, rule name and error match on a part.
    const std::vector<Case> cases = {
        {"", {"ok", "missing", "failed", "pending", "negative", "stub"}},
        {"  \t ", {"ok", "missing", "failed", "pending", "negative", "stub"}},
        // The URL holds 404 as text, whatever the status.
        {"404", {"ok", "missing"}},
        {"5xx", {"failed"}},
        {"5XX", {"failed"}},
        {"0xx", {"pending", "negative"}},
        {"2xx", {"ok", "stub"}},
        {"axx", {}},
        // Two digits never reach the status.
        {"20", {}},
        {"2000", {}},
        {"get", {"ok", "missing"}},
        {"ge", {}},
        {"users", {"ok"}},
        {"shop", {"missing"}},
        {"stub", {"stub"}},
        {"timed", {"stub"}},
        {"+20", {}},
        {"-50", {"negative"}},
        // Status 7 or a URL holding "7".
        {"007", {}},
        {"get\t404", {"ok", "missing"}},
        {"get\nshop", {"missing"}},
        {"get shop users", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Time ascending is log order, so the kept ids can be listed in the order of the deque.
        EXPECT_EQ(ids(visibleTraffic(all, c.query, {TrafficSort::Key::time, true})), c.kept);
    }

    // A status term looks for the number as the integer prints it.
    EXPECT_TRUE(TrafficFilter("007").matches(entry("u", "GET", "https://h/v7", 200)));
    // The query is compared as the number 7, so its leading zeros do not matter.
    EXPECT_TRUE(TrafficFilter("007").matches(entry("u", "GET", "https://h/", 7)));
    // The status must be equal; 700 does not match merely because it contains a 7.
    EXPECT_FALSE(TrafficFilter("007").matches(entry("u", "GET", "https://h/", 700)));
    EXPECT_TRUE(TrafficFilter("+20").matches(entry("u", "GET", "https://h/", 20)));
    // The status is 200, but the URL contains "-20", which is enough.
    EXPECT_TRUE(TrafficFilter("-20").matches(entry("u", "GET", "https://h/a-20", 200)));
    // The stored URL is searched as it is for a status, lower-cased for text.
    EXPECT_TRUE(TrafficFilter("abc").matches(entry("u", "GET", "https://h/ABC", 200)));
}

TEST(TrafficSort, OrdersByEveryKey) {
    // Log order, oldest first; the dates are deliberately out of order.
    std::deque<TrafficEntry> log = {
        entry("a", "get", "https://h/b", 200, "beta"),  entry("b", "POST", "https://h/a", 404),
        entry("c", "GET", "https://h/B", 200, ""),      entry("d", "get", "https://h/a", 500, "Alpha"),
        entry("e", "POST", "https://h/c", 404, "beta"),
    };
    // The durations contain two ties, 30 for a and c and 10 for b and e, so the order within equal
    // keys is tested too.
    log[0].ms = 30;
    log[1].ms = 10;
    log[2].ms = 30;
    log[3].ms = 20;
    log[4].ms = 10;
    // With these dates a would come after b if dates counted. The time key goes by the place in
    // the log instead.
    log[0].date = Date{} + std::chrono::seconds(50);
    log[1].date = Date{} + std::chrono::seconds(10);

    using Key = TrafficSort::Key;
    struct Case {
        TrafficSort sort;
        std::vector<std::string> order;
    };
    // Descending is not the ascending list reversed, because ties stay newest first in both. For
    // status, ascending gives c, a (200), e, b (404), d (500), and descending gives d, then e, b,
    // then c, a.
    const std::vector<Case> cases = {
        {{Key::time, true}, {"a", "b", "c", "d", "e"}},
        {{Key::time, false}, {"e", "d", "c", "b", "a"}},
        // Without an app last in both directions, newest first; "" sorts as the empty text.
        {{Key::app, true}, {"c", "d", "e", "a", "b"}},
        {{Key::app, false}, {"e", "a", "d", "c", "b"}},
        // Case-sensitive: upper case before lower case; equal keys newest first.
        {{Key::method, true}, {"c", "e", "b", "d", "a"}},
        {{Key::method, false}, {"d", "a", "e", "b", "c"}},
        {{Key::url, true}, {"c", "d", "b", "a", "e"}},
        {{Key::url, false}, {"e", "a", "d", "b", "c"}},
        {{Key::duration, true}, {"e", "b", "d", "c", "a"}},
        {{Key::duration, false}, {"c", "a", "d", "e", "b"}},
        {{Key::status, true}, {"c", "a", "e", "b", "d"}},
        {{Key::status, false}, {"d", "e", "b", "c", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.sort.key) << " ascending " << c.sort.ascending);
        EXPECT_EQ(ids(c.sort.apply(log)), c.order);
    }
    // A list that has not been sorted by the user shows the newest request first.
    EXPECT_EQ(TrafficSort{}, (TrafficSort{Key::time, false}));
}

TEST(TrafficSort, ComparesCanonicallyComposedText) {
    // "é" written composed and decomposed sorts as one text, so ties stay newest first.
    std::deque<TrafficEntry> log = {
        entry("composed", "GET", "https://h/caf\u00e9", 200, "Caf\u00e9"),
        entry("decomposed", "GET", "https://h/cafe\u0301", 200, "cafe\u0301"),
        entry("z", "GET", "https://h/cafz", 200, "cafz"),
    };
    // "z" comes first because the composed é has a higher code than z. Compared unit by unit, the
    // decomposed text would start with a plain e and go ahead of it. The app names also differ in
    // case, which that key ignores.
    EXPECT_EQ(ids(TrafficSort{TrafficSort::Key::url, true}.apply(log)),
              (std::vector<std::string>{"z", "decomposed", "composed"}));
    EXPECT_EQ(ids(TrafficSort{TrafficSort::Key::app, true}.apply(log)),
              (std::vector<std::string>{"z", "decomposed", "composed"}));
}

TEST(TrafficSort, VisibleTrafficFiltersThenSorts) {
    const std::deque<TrafficEntry> log = {
        entry("a", "GET", "https://h/a", 500),
        entry("b", "GET", "https://h/b", 200),
        entry("c", "GET", "https://h/c", 503),
    };
    // The default sort puts the newer 503 before the 500; ascending by status turns them round.
    EXPECT_EQ(ids(visibleTraffic(log, "5xx", {})), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(ids(visibleTraffic(log, "5xx", {TrafficSort::Key::status, true})),
              (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(visibleTraffic(log, "nothing", {}).empty());
}

} // namespace
} // namespace quorvelin
