/*
 * Checks what a traffic entry derives from its raw fields (paths, header lookups, cookies), how
 * entries and groups are read from and written to JSON, and how times are formatted. Most tests
 * walk a table of inputs and name the current row with SCOPED_TRACE. Entries are built by
 * makeEntry or fullEntry, and JSON input goes through parsed, which separates a broken literal
 * from a document that the decoder refuses. The time tests depend on the TZ variable, which
 * belongs to the whole process, so their fixture sets it before each test and restores it
 * afterwards.
 */
#include "Model/TrafficEntry.h"

#include "Support/Json.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace quorvelin {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using std::nullopt;

// Fills just the four fields that JSON decoding requires and leaves the others at their defaults,
// so comparing a decoded entry with one from here also checks the defaults. Without a date the
// entry is dated at the epoch.
TrafficEntry makeEntry(std::string id, Date date = Date{}, std::string url = "https://h/") {
    TrafficEntry entry;
    entry.id = std::move(id);
    entry.date = date;
    entry.method = "GET";
    entry.url = std::move(url);
    return entry;
}

// Records a failure for bad syntax and goes on with a null value. Without that check a typo in one
// of the refusal tables would pass unnoticed, because fromJson refuses null as well.
json::Json parsed(std::string_view text) {
    std::optional<json::Json> value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(json::Json());
}

// The members come without braces, so a test can append more of them after a comma before closing
// the object.
constexpr const char* kRequired =
    R"("id":"T1","date":"2024-02-29T12:34:56Z","method":"POST","url":"https://h/a")";

TEST(TrafficEntry, PathAndShortPath) {
    struct Case {
        std::string url;
        std::string path;
        std::string shortPath;
    };
    // path() is the decoded path plus the question mark and decoded query, without the fragment.
    // shortPath() takes the first non-empty piece of that between question marks and joins its
    // last two non-empty segments. So "/shop/cart/items/42" gives "items/42", "?page=2" gives
    // "page=2", and "/?page=2" gives nothing, because its first piece is a lone slash.
    const std::vector<Case> cases = {
        {"https://h/shop/cart/items/42", "/shop/cart/items/42", "items/42"},
        {"https://h/login", "/login", "login"},
        {"https://h", "", ""},
        {"https://h/", "/", ""},
        {"https://h/x?", "/x?", "x"},
        {"https://h?page=2", "?page=2", "page=2"},
        {"https://h/?page=2", "/?page=2", ""},
        {"https://h??", "??", ""},
        {"https://h/a%20b/c?q=%41", "/a b/c?q=A", "a b/c"},
        {"https://h//a///b//", "//a///b//", "a/b"},
        {"https://h/a/b#frag", "/a/b", "a/b"},
        {"https://h/a/b?x=1#frag", "/a/b?x=1", "a/b"},
        {"https://h/a+b?q=a+b", "/a+b?q=a+b", "a+b"},
        // Escapes that do not decode to UTF-8 keep the component as written; the other one is decoded.
        {"https://h/a%FFb", "/a%FFb", "a%FFb"},
        {"https://h/caf%C3%A9?q=%FF", "/caf\xC3\xA9?q=%FF", "caf\xC3\xA9"},
        {"https://h/x%FF?q=%C3%A9", "/x%FF?q=\xC3\xA9", "x%FF"},
        // Decoding comes before splitting, so encoded separators split.
        {"https://h/a%2Fb", "/a/b", "a/b"},
        {"https://h/a%3Fb", "/a?b", "a"},
        {"http://[::1]:8080/v1/items", "/v1/items", "v1/items"},
        {"/api/users/42?page=2", "/api/users/42?page=2", "users/42"},
        {"", "", ""},
        // Not a valid reference: the URL is its own path.
        {"https://h/a b", "https://h/a b", "h/a b"},
        {"https://h/a%zz", "https://h/a%zz", "h/a%zz"},
        {"https://h/caf\xC3\xA9", "https://h/caf\xC3\xA9", "h/caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const TrafficEntry entry = makeEntry("T", Date{}, c.url);
        EXPECT_EQ(entry.path(), c.path);
        EXPECT_EQ(entry.shortPath(), c.shortPath);
    }
}

TEST(TrafficEntry, HeaderValueIgnoresLetterCase) {
    const std::map<std::string, std::string> headers = {
        {"content-type", "text/plain"}, {"X-\xC3\x89t\xC3\xA9", "1"}, {"Accept", "*/*"}};
    struct Case {
        std::string name;
        std::optional<std::string> value;
    };
    // Case folding reaches beyond ASCII: C3 89 and C3 A9 are the upper and lower case of one
    // accented letter. The whole name has to match, so "Content" does not find "content-type".
    const std::vector<Case> cases = {
        {"Content-Type", "text/plain"}, {"CONTENT-TYPE", "text/plain"}, {"accept", "*/*"},
        {"x-\xC3\xA9t\xC3\xA9", "1"},   {"Content", nullopt},           {"", nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerValue(c.name, headers), c.value);
    }
    EXPECT_EQ(headerValue("Cookie", {}), nullopt);
}

// The first non-empty piece between semicolons is trimmed and then cut at its first equals sign,
// so "a=b=c" has the value "b=c". The name is trimmed again after the cut but the value is not,
// which is why "a= b" keeps its leading space. Trimming covers tabs and wide Unicode spaces but
// not a newline.
TEST(CookiePair, ParsesOneCookie) {
    struct Case {
        std::string raw;
        std::optional<CookiePair> cookie;
    };
    // An empty piece is skipped, whereas one made of spaces counts. So ";a=1" still finds its
    // cookie but "  ; a=1" does not, and "a=1;  ; Secure" keeps an empty first attribute, giving
    // "; Secure".
    const std::vector<Case> cases = {
        {"a=1", CookiePair{"a", "1", ""}},
        {"a=", CookiePair{"a", "", ""}},
        {"a= b", CookiePair{"a", " b", ""}},
        {"a=b=c", CookiePair{"a", "b=c", ""}},
        {" \t a \t= 1 ", CookiePair{"a", " 1", ""}},
        {"\xC2\xA0"
         "a=1\xE3\x80\x80",
         CookiePair{"a", "1", ""}},
        {"a=1\n", CookiePair{"a", "1\n", ""}},
        {"a=1; Path=/; HttpOnly", CookiePair{"a", "1", "Path=/; HttpOnly"}},
        {"a=1;;Secure;", CookiePair{"a", "1", "Secure"}},
        {"a=1;  ; Secure", CookiePair{"a", "1", "; Secure"}},
        {";a=1", CookiePair{"a", "1", ""}},
        {"=x", nullopt},
        {" =x", nullopt},
        {"x", nullopt},
        {"x; a=1", nullopt},
        {"  ; a=1", nullopt},
        {"", nullopt},
        {";;", nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(CookiePair::fromRawValue(c.raw), c.cookie);
    }
}

// The attributes are part of the id, so the same name and value under two different paths remain
// two distinct items.
TEST(CookiePair, IdJoinsValueAndAttributesWithNothingBetween) {
    const CookiePair plain{"a", "1", ""};
    const CookiePair withPath{"a", "1", "Path=/"};
    EXPECT_EQ(plain.id(), "a=1");
    EXPECT_EQ(withPath.id(), "a=1Path=/");
    EXPECT_NE(plain.id(), withPath.id());
}

TEST(TrafficEntry, RequestCookies) {
    struct Case {
        std::map<std::string, std::string> headers;
        std::vector<CookiePair> cookies;
    };
    // In a request each semicolon separates cookies, not attributes, so "a=1; b=2" gives two
    // pairs. Pieces without a name or an equals sign are dropped one by one: "x; =y; c=3;" leaves
    // c alone. Set-Cookie is not a request header and is ignored.
    const std::vector<Case> cases = {
        {{{"Cookie", "a=1; b=2"}}, {{"a", "1", ""}, {"b", "2", ""}}},
        {{{"COOKIE", "a=1;;b=2"}}, {{"a", "1", ""}, {"b", "2", ""}}},
        {{{"cookie", "x; =y; c=3;"}}, {{"c", "3", ""}}},
        {{{"Cookie", "a= b"}}, {{"a", " b", ""}}},
        {{{"Cookie", ""}}, {}},
        {{{"Set-Cookie", "a=1"}}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // The last row has no headers, and begin() of an empty map must not be dereferenced.
        SCOPED_TRACE(c.headers.empty() ? "" : c.headers.begin()->second);
        TrafficEntry entry = makeEntry("T");
        entry.requestHeaders = c.headers;
        EXPECT_EQ(entry.requestCookies(), c.cookies);
    }
}

TEST(TrafficEntry, ResponseCookiesCutAtCommasThatStartACookie) {
    struct Case {
        std::string value;
        std::vector<CookiePair> cookies;
    };
    // Several cookies can arrive joined by commas in one header value, but dates contain commas
    // too. A comma cuts only where a name and an equals sign follow directly: after "Wed," comes
    // "21 Oct", with a space before any equals sign, so the date stays whole, while ", b=2" starts
    // a new cookie. A comma that does not cut remains in the value, as in "1,b" and "1,".
    const std::vector<Case> cases = {
        {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2; Path=/",
         {{"a", "1", "Expires=Wed, 21 Oct 2015 07:28:00 GMT"}, {"b", "2", "Path=/"}}},
        {"a=1,b=2", {{"a", "1", ""}, {"b", "2", ""}}},
        {"a=1,\t b=2, c=3", {{"a", "1", ""}, {"b", "2", ""}, {"c", "3", ""}}},
        {"a=1,b", {{"a", "1,b", ""}}},
        {"a=x, y", {{"a", "x, y", ""}}},
        {", a=1,", {{"a", "1,", ""}}},
        {"=1, b=2", {{"b", "2", ""}}},
        {"", {}},
        // Stray bytes are read as U+FFFD rather than shifting the cuts.
        {"a=\xFF, b=2", {{"a", "\xEF\xBF\xBD", ""}, {"b", "2", ""}}},
        {"a=\xC3\xA9, b=\xE2\x82\xAC; Path=/", {{"a", "\xC3\xA9", ""}, {"b", "\xE2\x82\xAC", "Path=/"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TrafficEntry entry = makeEntry("T");
        entry.responseHeaders = {{"set-cookie", c.value}};
        EXPECT_EQ(entry.responseCookies(), c.cookies);
    }
    // With no Set-Cookie header at all the result is an empty list, the same as for an empty
    // value.
    EXPECT_TRUE(makeEntry("T").responseCookies().empty());
}

TEST(TrafficGroup, AddAppendsNewEntriesOldestFirst) {
    const Date t0{};
    TrafficGroup group{Uuid::random(), "G", {makeEntry("held", t0 + 10s)}};
    // The incoming "held" is skipped because its id is already in the group. The rest are sorted
    // by date among themselves and appended: a and b tie at 1 s and keep their given order, then c
    // at 3 s. They are not merged into the older part, so "held" stays in front although it is
    // dated 10 s.
    group.add(
        {makeEntry("c", t0 + 3s), makeEntry("held", t0), makeEntry("a", t0 + 1s), makeEntry("b", t0 + 1s)});
    std::vector<std::string> ids;
    for (const TrafficEntry& entry : group.entries) {
        ids.push_back(entry.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"held", "a", "b", "c"}));
    // The entry already in the group wins; the incoming copy dated t0 does not overwrite it.
    EXPECT_EQ(group.entries.front().date, t0 + 10s);

    const std::vector<TrafficEntry> list = {makeEntry("x"), makeEntry("y")};
    TrafficGroup twice{Uuid::random(), "G", {}};
    twice.add(list);
    // Both ids are present by now, so adding the same list again changes nothing.
    twice.add(list);
    EXPECT_EQ(twice.entries, list);

    TrafficGroup doubled{Uuid::random(), "G", {}};
    // Ids are compared with what the group held before the call, not within the batch, so two new
    // entries with one id both go in.
    doubled.add({makeEntry("e"), makeEntry("e")});
    EXPECT_EQ(doubled.entries.size(), 2u);

    TrafficGroup self{Uuid::random(), "G", {makeEntry("x")}};
    // The argument is the group's own list; each id in it is already held, so nothing may be
    // added.
    self.add(self.entries);
    EXPECT_EQ(self.entries.size(), 1u);
}

TEST(TrafficEntry, DecodesOnlyRequiredKeysWithDefaults) {
    const std::optional<TrafficEntry> entry =
        TrafficEntry::fromJson(parsed(std::string("{") + kRequired + "}"));
    ASSERT_TRUE(entry.has_value());
    TrafficEntry expected =
        makeEntry("T1", Date{sys_days{2024y / 2 / 29} + 12h + 34min + 56s}, "https://h/a");
    expected.method = "POST";
    EXPECT_EQ(*entry, expected);

    // Null reads as absent everywhere but in the required keys; unknown keys are ignored.
    const std::optional<TrafficEntry> nulls = TrafficEntry::fromJson(parsed(
        std::string("{") + kRequired +
        R"(,"app":null,"status":null,"stubbed":null,"ruleName":null,"ms":null,"bytes":null,"error":null,
        "requestBody":null,"forwardedTo":null,"requestHeaders":null,"responseHeaders":null,"responseBody":null,
        "responseBodyTruncated":null,"responseBodyNote":null,"requestBodyNote":null,"responseBodyIsBinary":null,
        "reportSeq":null,"extra":[1,{"x":2}]})"));
    ASSERT_TRUE(nulls.has_value());
    EXPECT_EQ(*nulls, expected);
}

TEST(TrafficEntry, DecodingFailsOnMissingKeyOrWrongType) {
    const char* required[] = {"id", "date", "method", "url"};
    for (const char* key : required) {
        SCOPED_TRACE(key);
        // Parsed afresh for each key, because the steps below alter the object.
        json::Json object = parsed(std::string("{") + kRequired + "}");
        object.erase(key);
        EXPECT_EQ(TrafficEntry::fromJson(object), nullopt);
        // Puts the erased key back with null, which a required key does not accept either.
        object[key] = nullptr;
        EXPECT_EQ(TrafficEntry::fromJson(object), nullopt);
    }
    // One optional member of the wrong type refuses the entire entry instead of falling back to
    // the default. Numbers and booleans do not stand in for each other, a fraction is not cut to
    // an integer, and 1e19 and 18446744073709551615 lie beyond the signed 64-bit range and must
    // not wrap.
    const char* wrong[] = {
        R"("id":7)",
        R"("date":1709210096)",
        R"("date":"2024-02-29T12:34:56.250Z")",
        R"("date":"29 Feb 2024")",
        R"("method":["GET"])",
        R"("url":{})",
        R"("app":5)",
        R"("status":"200")",
        R"("status":200.5)",
        R"("status":1e19)",
        R"("status":18446744073709551615)",
        R"("stubbed":1)",
        R"("stubbed":"true")",
        R"("ruleName":false)",
        R"("ms":true)",
        R"("bytes":[])",
        R"("error":1)",
        R"("requestBody":{})",
        R"("forwardedTo":2)",
        R"("requestHeaders":{"a":1})",
        R"("requestHeaders":[])",
        R"("responseHeaders":"a: b")",
        R"("responseBody":0)",
        R"("responseBodyTruncated":0)",
        R"("responseBodyNote":[])",
        R"("requestBodyNote":true)",
        R"("responseBodyIsBinary":"no")",
        R"("reportSeq":1.5)",
    };
    for (const char* member : wrong) {
        SCOPED_TRACE(member);
        // The wrong member comes last, so it replaces a required one of the same name.
        EXPECT_EQ(TrafficEntry::fromJson(parsed(std::string("{") + kRequired + "," + member + "}")), nullopt);
    }
    // These parse as JSON, but an entry has to be an object.
    for (const char* notObject : {"[]", "null", "\"x\"", "1"}) {
        SCOPED_TRACE(notObject);
        EXPECT_EQ(TrafficEntry::fromJson(parsed(notObject)), nullopt);
    }
}

// Gives each optional field a value that differs from its default, so one that is lost in writing
// or reading shows up in the comparisons. A new field should be set here as well, or the round
// trip will not cover it.
TrafficEntry fullEntry() {
    TrafficEntry entry =
        makeEntry("5A1B", Date{sys_days{2024y / 2 / 29} + 12h + 34min + 56s}, "https://h/a?b=1");
    entry.app = "Shop";
    entry.status = 201;
    entry.stubbed = true;
    entry.ruleName = "Rule";
    entry.ms = 12;
    entry.bytes = 34;
    entry.error = "failed";
    entry.requestBody = "{}";
    entry.forwardedTo = "https://other/a";
    // Inserted as B, A but written as A, B in the expected text, since the map keeps its keys
    // sorted.
    entry.requestHeaders = {{"B", "2"}, {"A", "1"}};
    entry.responseHeaders = {{"Content-Type", "application/json"}};
    entry.responseBody = "[1]";
    entry.responseBodyTruncated = true;
    entry.responseBodyNote = "note";
    entry.requestBodyNote = "request note";
    entry.responseBodyIsBinary = true;
    entry.reportSeq = 9;
    return entry;
}

TEST(TrafficEntry, EncodesInFieldOrderAndOmitsAbsentTexts) {
    const TrafficEntry full = fullEntry();
    // This compact form leaves slashes unescaped, unlike the documents that Store writes.
    EXPECT_EQ(
        json::dump(full.toJson()),
        R"({"id":"5A1B","date":"2024-02-29T12:34:56Z","method":"GET","url":"https://h/a?b=1","app":"Shop",)"
        R"("status":201,"stubbed":true,"ruleName":"Rule","ms":12,"bytes":34,"error":"failed",)"
        R"("requestBody":"{}","forwardedTo":"https://other/a","requestHeaders":{"A":"1","B":"2"},)"
        R"("responseHeaders":{"Content-Type":"application/json"},"responseBody":"[1]",)"
        R"("responseBodyTruncated":true,"responseBodyNote":"note","requestBodyNote":"request note",)"
        R"("responseBodyIsBinary":true,"reportSeq":9})");

    // 1500 ms after the epoch is written as 00:00:01Z. Flags, counters and header maps appear even
    // at their defaults; app and the other optional texts are left out.
    const TrafficEntry bare = makeEntry("T", Date{1500ms});
    EXPECT_EQ(json::dump(bare.toJson()),
              R"({"id":"T","date":"1970-01-01T00:00:01Z","method":"GET","url":"https://h/","status":0,)"
              R"("stubbed":false,"ms":0,"bytes":0,"requestHeaders":{},"responseHeaders":{},)"
              R"("responseBodyTruncated":false,"responseBodyIsBinary":false,"reportSeq":0})");
}

TEST(TrafficEntry, RoundTripsThroughJson) {
    const TrafficEntry full = fullEntry();
    EXPECT_EQ(TrafficEntry::fromJson(parsed(json::dump(full.toJson()))), full);

    // The file keeps whole seconds only.
    TrafficEntry precise = full;
    // 12:34:56.750 is written as 12:34:56Z, so the reloaded entry matches full and not the precise
    // one it came from.
    precise.date += 750ms;
    const std::optional<TrafficEntry> reloaded = TrafficEntry::fromJson(parsed(json::dump(precise.toJson())));
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->date, full.date);
    EXPECT_NE(*reloaded, precise);
}

TEST(TrafficGroup, DecodesWithDefaults) {
    const std::optional<TrafficGroup> bare = TrafficGroup::fromJson(parsed("{}"));
    const std::optional<TrafficGroup> nulls =
        TrafficGroup::fromJson(parsed(R"({"id":null,"name":null,"entries":null})"));
    ASSERT_TRUE(bare && nulls);
    EXPECT_EQ(bare->name, "Untitled");
    EXPECT_TRUE(bare->entries.empty());
    EXPECT_EQ(nulls->name, "Untitled");
    // A missing or null id is replaced by a new one on each decode, so the two groups must differ,
    // and neither may end up with the default Uuid.
    EXPECT_NE(bare->id, nulls->id);
    EXPECT_NE(bare->id, Uuid());

    const std::optional<TrafficGroup> lower = TrafficGroup::fromJson(
        parsed(R"({"id":"0f8e2c1a-4b3d-4e5f-8a9b-0c1d2e3f4a5b","name":"Login","x":1})"));
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(lower->id.text(), "0F8E2C1A-4B3D-4E5F-8A9B-0C1D2E3F4A5B");
    EXPECT_EQ(lower->name, "Login");
}

TEST(TrafficGroup, DecodingFailsOnWrongTypeOrBadEntry) {
    // An id that is present has to be valid: "" is refused although null is replaced. An entry
    // without a date, or with the text "1" for ms, takes the whole group down with it.
    const char* invalid[] = {
        R"({"id":"not-a-uuid"})",
        R"({"id":""})",
        R"({"id":5})",
        R"({"name":5})",
        R"({"entries":{}})",
        R"({"entries":"[]"})",
        R"({"entries":[null]})",
        R"({"entries":[{"id":"T","method":"GET","url":"u"}]})",
        R"({"entries":[{"id":"T","date":"2024-02-29T12:34:56Z","method":"GET","url":"u","ms":"1"}]})",
        R"([])",
        R"("group")",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TrafficGroup::fromJson(parsed(text)), nullopt);
    }
}

TEST(TrafficGroup, EncodesIdNameEntriesAndRoundTrips) {
    TrafficGroup group{Uuid::random(), "Checkout", {fullEntry(), makeEntry("T2", Date{})}};
    // The ordered type keeps the order in which toJson adds the keys; the alphabetical order of
    // the groups file comes from Store::encodeGroups.
    const json::OrderedJson object = group.toJson();
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "entries"}));
    EXPECT_EQ(object["id"], group.id.text());
    EXPECT_EQ(TrafficGroup::fromJson(parsed(json::dump(object))), group);

    const TrafficGroup empty{Uuid::random(), "", {}};
    // "Untitled" stands in for an absent name when decoding; an empty name is written as it is.
    EXPECT_EQ(json::dump(empty.toJson()), R"({"id":")" + empty.id.text() + R"(","name":"","entries":[]})");
}

// Formats under a fixed zone and puts the process's zone back afterwards.
class TimeFormatterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            // Copied into a string because the pointer from getenv may stop being valid once
            // setenv changes the variable.
            m_oldZone = tz;
        }
        useZone("UTC");
    }
    void TearDown() override {
        if (m_oldZone) {
            setenv("TZ", m_oldZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Changing TZ is not enough: the C library has to read it again, or later tests could
        // still see the zone used here.
        tzset();
    }
    // Affects the whole process, so no other thread may be formatting times during the call. The
    // final 1 makes setenv overwrite an existing value.
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    // Absent means TZ was not set, which differs from set but empty, so TearDown has to tell the
    // two apart.
    std::optional<std::string> m_oldZone;
};

TEST_F(TimeFormatterTest, TruncatesMilliseconds) {
    const Date noon = Date{sys_days{2024y / 2 / 29} + 12h};
    struct Case {
        Date date;
        std::string time;
        std::string precise;
    };
    // The fraction is cut, not rounded: 999.999999 ms after noon shows .999, and the seconds do
    // not move on to 12:00:01. For -1 ms the second is the one that starts at -1 s, 23:59:59, with
    // 999 ms counted forward from it.
    const std::vector<Case> cases = {
        {noon, "12:00:00", "12:00:00.000"},
        {noon + 999ms, "12:00:00", "12:00:00.999"},
        {noon + 999999999ns, "12:00:00", "12:00:00.999"},
        {Date{999600us}, "00:00:00", "00:00:00.999"},
        {noon + 11h + 59min + 59s + 1ms, "23:59:59", "23:59:59.001"},
        // Before 1970 the fraction still counts from the earlier second.
        {Date{-1ms}, "23:59:59", "23:59:59.999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precise);
        EXPECT_EQ(TrafficEntry::timeFormatter().format(c.date), c.time);
        EXPECT_EQ(TrafficEntry::preciseTimeFormatter().format(c.date), c.precise);
    }
}

TEST_F(TimeFormatterTest, UsesTheCurrentZone) {
    const Date noon = Date{sys_days{2024y / 2 / 29} + 12h + 250ms};
    // In a POSIX TZ string the sign is the reverse of the usual one: -02:30 lies east of UTC, so
    // 12:00 reads 14:30, and +05 lies west and gives 07:00. The shared formatters must follow the
    // change, so they cannot keep the zone they first saw.
    useZone("QVT-02:30");
    EXPECT_EQ(TrafficEntry::preciseTimeFormatter().format(noon), "14:30:00.250");
    useZone("QVT+05");
    EXPECT_EQ(TrafficEntry::timeFormatter().format(noon), "07:00:00");
}

// The check runs in a fresh process (the "threadsafe" style re-runs this test alone), so the
// threads below really are the formatters' first users.
TEST_F(TimeFormatterTest, SharedFormattersAreMadeOnceUnderConcurrentFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Must run inside EXPECT_EXIT only, since it ends the process it runs in.
    const auto firstUse = [] {
        const Date date = Date{sys_days{2024y / 2 / 29} + 1h + 2min + 3s + 4ms};
        // Each thread writes just its own slot of these two vectors, which never change size, so
        // no lock is needed.
        std::vector<const TimeFormatter*> seen(8);
        std::vector<std::string> texts(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value because the loop goes on changing it while the thread
            // starts.
            threads.emplace_back([&, i] {
                const TimeFormatter& formatter =
                    i % 2 == 0 ? TrafficEntry::preciseTimeFormatter() : TrafficEntry::timeFormatter();
                seen[i] = &formatter;
                texts[i] = formatter.format(date);
            });
        }
        // All threads must be done before the slots are read below.
        for (std::thread& thread : threads) {
            thread.join();
        }
        bool same = true;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const bool precise = i % 2 == 0;
            // Equal addresses prove that each accessor handed the same object to all its callers;
            // the texts prove that it was fully built when first used.
            same = same &&
                   seen[i] ==
                       (precise ? &TrafficEntry::preciseTimeFormatter() : &TrafficEntry::timeFormatter()) &&
                   texts[i] == (precise ? "01:02:03.004" : "01:02:03");
        }
        // The exit code is how the result leaves the child process: the parent sees 0 for success
        // and reports 1 as a failure.
        std::exit(same ? 0 : 1);
    };
    EXPECT_EXIT(firstUse(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quorvelin
