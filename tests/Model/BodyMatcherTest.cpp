/*
 * Checks how a pattern text is sorted into one of four kinds (json, regex, any, invalid) and what
 * each kind then answers for a body that may also be absent. Most tests are tables: each row
 * builds a BodyMatcher from its pattern, asks matches() and compares the answer. A body can reach
 * a matcher as a plain string view or through a BodySubject shared by several matchers, optionally
 * together with a JsonBodyShape, and the last test uses random texts to hold these routes to the
 * same answers. Subjects are built on views, so the body string is kept alive beside them.
 */
#include "Model/BodyMatcher.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using Kind = BodyMatcher::Kind;

// Lets a failed check print the kind by name. The switch has no default, so a compiler that warns
// about unhandled enumerators can point here when Kind grows; a value outside the enumerators ends
// at the "?" below.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::json:
        return "json";
    case Kind::regex:
        return "regex";
    case Kind::any:
        return "any";
    case Kind::invalid:
        return "invalid";
    }
    return "?";
}

// Wraps inner in depth pairs of brackets: nestedArrays(2) gives [[1]]. The depth must not be
// negative, because the cast to size_t would turn it into a huge count.
std::string nestedArrays(int depth, const std::string& inner = "1") {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Precomposed and decomposed forms of é, Å and K.
const std::string kE = "\xC3\xA9";
const std::string kEDecomposed = "e\xCC\x81";
const std::string kARing = "\xC3\x85";
const std::string kARingDecomposed = "A\xCC\x8A";
// This sign and the Kelvin sign are single code points canonically equivalent to ordinary letters,
// Å and K. Normalizing to NFC replaces them, so neither is in NFC although nothing about it looks
// decomposed.
const std::string kAngstromSign = "\xE2\x84\xAB";
const std::string kKelvinSign = "\xE2\x84\xAA";

TEST(BodyMatcher, ClassifiesPatterns) {
    struct Case {
        std::string pattern;
        Kind kind;
    };
    // The rows pin an order of precedence. Blank text is any, although spaces would also do as an
    // expression; text that is JSON as a whole is json; the rest is regex if it compiles and
    // invalid if not. The pattern "op":\s*"login" starts with a complete JSON string but does not
    // end there, so it is regex, while [1, is both unfinished JSON and an unclosed character
    // class.
    const std::vector<Case> cases = {
        {"", Kind::any},
        {"   ", Kind::any},
        {" \t\r\n\xC2\xA0\xE3\x80\x80\xE2\x80\xA8", Kind::any}, // NBSP, ideographic space, line separator
        {R"({"op":"login"})", Kind::json},
        {"\n  {\"op\" : \"login\"}\n", Kind::json},
        {"[1,2]", Kind::json},
        {" 42 ", Kind::json},
        {"true", Kind::json},
        {"null", Kind::json},
        {"\"login\"", Kind::json},
        {"login", Kind::regex},
        {"^$", Kind::regex},
        {"]", Kind::regex},
        {"\"op\":\\s*\"login\"", Kind::regex},
        {"{'op':'login'}", Kind::invalid}, // "{" opens an interval
        {"{", Kind::invalid},
        {"(", Kind::invalid},
        {"[1,", Kind::invalid},
        {nestedArrays(513), Kind::invalid}, // too deep to read as JSON, and not an expression either
    };
    for (const auto& c : cases) {
        // Cut to 40 characters so that the pattern of 513 nested arrays, 1027 characters long,
        // does not flood a failure message.
        SCOPED_TRACE(c.pattern.substr(0, 40));
        EXPECT_STREQ(kindName(BodyMatcher(c.pattern).kind()), kindName(c.kind));
    }
}

TEST(BodyMatcher, MatchesBodies) {
    struct Case {
        std::string pattern;
        std::optional<std::string> body;
        bool matches;
    };
    const std::optional<std::string> noBody;
    // Objects match as subsets at each level, but arrays need equal length and order: [1,2] fails
    // on [1,2,3] and on [2,1], while [{"a":1}] accepts [{"a":1,"b":2}]. Numbers match by value
    // across spellings, yet without lossy casts: 18446744073709551615 is 2^64 - 1, which has the
    // same 64 bits as -1, and the two must stay different.
    const std::vector<Case> cases = {
        // any passes everything, invalid nothing
        {"", noBody, true},
        {"  \n", "anything", true},
        {"(", "(", false},
        {"(", noBody, false},
        // regex: found anywhere, an absent body searched as the empty text
        {"^$", noBody, true},
        {"^$", "", true},
        {"^$", "x", false},
        {"log", noBody, false},
        {"ogi", "{\"op\":\"login\"}", true},
        {"Login", "login", false},
        {"c$", "abc\n", true},
        {"a.c", "a\nc", false},
        {" x", "ax", false}, // the regex is the untrimmed pattern
        {" x", "a x", true},
        // ... over text that is not all ASCII or not UTF-8 at all
        {"^caf", "caf\xC3\xA9", true},
        {"ab$",
         "\xE2"
         "ab",
         true},
        {"^ab",
         "\xFF"
         "ab",
         false},
        // json: the subset test
        {R"({"op":"login"})", noBody, false},
        {R"({"op":"login"})", R"({"op":"login","user":"a"})", true},
        {R"({"op":"login"})", R"({"op":"logout"})", false},
        {R"({"op":"login"})", R"({"user":"a"})", false},
        {R"({"op":"login"})", R"(["op"])", false},
        {R"({"op":"login"})", "op=login", false},
        {R"({"op":"login"})", "", false},
        {R"({"op":"login"})", R"({"op":"Login"})", false},
        {"{}", R"({"a":1})", true},
        {"{}", "[]", false},
        {"[]", "[]", true},
        {"[1,2]", "[1,2,3]", false},
        {"[1,2]", "[2,1]", false},
        {"[1,2]", "[1,2]", true},
        {R"([{"a":1}])", R"([{"a":1,"b":2}])", true},
        {R"({"a":{"b":[true,null]}})", R"({"a":{"b":[true,null],"c":0},"d":1})", true},
        {R"({"a":{"b":[true,null]}})", R"({"a":{"b":[true,false]}})", false},
        {R"({"a":null})", R"({"a":null})", true},
        {R"({"a":null})", R"({})", false},
        {R"({"a":null})", R"({"a":0})", false},
        {"true", "1", false},
        {"1", "true", false},
        {"true", "true", true},
        {"false", "true", false},
        {"1", "1.0", true},
        {"1.0", "1", true},
        {"1e2", "100", true},
        {"0", "-0.0", true},
        {"42", "42", true},
        {"42", R"({"a":42})", false},
        {"42", "[42]", false},
        {"42", "\"42\"", false},
        {"\"42\"", "42", false},
        {"-1", "18446744073709551615", false},
        {"18446744073709551615", "18446744073709551615", true},
        {"9007199254740993", "9007199254740992.0", false}, // 2^53 + 1 against 2^53: compared exactly
        {"9007199254740992", "9007199254740992.0", true},
        {"null", "null", true},
        {"null", noBody, false},
        {"\"login\"", "\"login\"", true},
        {"\"login\"", "login", false},
        {R"({"op":"login"})", "\xEF\xBB\xBF{\"op\":\"login\"}", true}, // a leading byte-order mark
        // canonical equivalence of keys and strings, either side decomposed
        {"{\"" + kE + "\":\"" + kE + "\"}", "{\"" + kEDecomposed + "\":\"" + kEDecomposed + "\"}", true},
        {"{\"" + kEDecomposed + "\":\"" + kEDecomposed + "\"}", "{\"" + kE + "\":\"" + kE + "\"}", true},
        {"{\"caf" + kE + "\":1}", "{\"cafe\":1}", false},
        {"{\"K\":\"K\"}", "{\"" + kKelvinSign + "\":\"" + kKelvinSign + "\"}", true},
        {"\"" + kE + "\"", "\"\\u0065\\u0301\"", true},
        {"\"" + kE + "\"", "\"" + kE + "x\"", false},
        {"\"" + kE + "\"", "\"\xC3\x89\"", false}, // case-sensitive: É
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " against " + c.body.value_or("(no body)"));
        const BodyMatcher matcher(c.pattern);
        // An absent body stays nullopt instead of becoming an empty view, so the two cases reach
        // the matcher apart. The view points into the row, which outlives the call.
        const std::optional<std::string_view> body =
            c.body ? std::optional<std::string_view>(*c.body) : std::nullopt;
        EXPECT_EQ(matcher.matches(body), c.matches);
    }
}

TEST(BodyMatcher, EquivalentKeysOfOneBodyObjectTakeTheExactKeyElseTheFirstInKeyOrder) {
    struct Case {
        std::string pattern;
        std::string body;
        bool matches;
    };
    // The exact key is the NFC spelling, not the one the pattern happens to use: the decomposed
    // pattern key with value 2 matches this body, although the body holds 1 under those very
    // bytes.
    const std::string both = "{\"" + kEDecomposed + "\":1,\"" + kE + "\":2}";
    // Neither key is in NFC; in key order the decomposed A comes before the Angstrom sign.
    const std::string neither = "{\"" + kAngstromSign + "\":1,\"" + kARingDecomposed + "\":2}";
    const std::vector<Case> cases = {
        {"{\"" + kE + "\":2}", both, true},
        {"{\"" + kE + "\":1}", both, false},
        {"{\"" + kEDecomposed + "\":2}", both, true},
        {"{\"" + kARing + "\":2}", neither, true},
        {"{\"" + kARing + "\":1}", neither, false},
        // Equivalent keys within the pattern stay two requirements on the same body member.
        {"{\"" + kE + "\":1,\"" + kEDecomposed + "\":1}", "{\"" + kE + "\":1}", true},
        {"{\"" + kE + "\":1,\"" + kEDecomposed + "\":2}", "{\"" + kE + "\":1}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " against " + c.body);
        EXPECT_EQ(BodyMatcher(c.pattern).matches(std::string_view(c.body)), c.matches);
    }
}

TEST(BodyMatcher, BodiesNestedPastTheJsonLimitDoNotReadAsJson) {
    // The pattern {} accepts any object, so the three answers below depend only on whether the
    // body could be read as JSON.
    const BodyMatcher anyObject("{}");
    // The object counts as one level, so 511 arrays inside it make 512 levels and 512 arrays make
    // 513. The two bodies sit on either side of the limit.
    const std::string atLimit = "{\"a\":" + nestedArrays(511) + "}";
    const std::string pastLimit = "{\"a\":" + nestedArrays(512) + "}";
    EXPECT_TRUE(anyObject.matches(std::string_view(atLimit)));
    EXPECT_FALSE(anyObject.matches(std::string_view(pastLimit)));
    // A reader that recursed without counting levels could run out of stack on this body, so the
    // refusal has to come early.
    EXPECT_FALSE(anyObject.matches(std::string_view("{\"a\":" + nestedArrays(100000) + "}")));

    // The subset test walks a pattern and a body both at the limit (510 arrays, an object, an array).
    const BodyMatcher deepPattern(nestedArrays(510, "{\"k\":[\"" + kE + "\"]}"));
    ASSERT_EQ(deepPattern.kind(), Kind::json);
    EXPECT_TRUE(deepPattern.matches(
        std::string_view(nestedArrays(510, "{\"k\":[\"" + kEDecomposed + "\"],\"x\":0}"))));
    // In this body and the next the difference sits at the innermost level, a plain e or one extra
    // element, so a walk that gave up early and reported a match would be caught.
    EXPECT_FALSE(deepPattern.matches(std::string_view(nestedArrays(510, "{\"k\":[\"e\"]}"))));
    EXPECT_FALSE(deepPattern.matches(std::string_view(nestedArrays(510, "{\"k\":[\"" + kE + "\",1]}"))));
}

TEST(BodyMatcher, CatastrophicBodyExpressionGivesNoMatchInsteadOfHanging) {
    // The two plus signs can divide a run of 64 a's in 2^63 ways, and the b after them makes each
    // one fail. A backtracking search has to be cut short here, and the second body shows that the
    // same matcher still finds an ordinary match.
    const BodyMatcher matcher("(a+)+$");
    ASSERT_EQ(matcher.kind(), Kind::regex);
    EXPECT_FALSE(matcher.matches(std::string_view(std::string(64, 'a') + "b")));
    EXPECT_TRUE(matcher.matches(std::string_view("xaaa")));
}

TEST(BodyMatcher, OneSubjectServesManyPatterns) {
    const std::string body = "{\"op\":\"login\",\"caf" + kEDecomposed + "\":\"x\"}";
    BodySubject subject{std::string_view(body)};
    // JSON and regex patterns are mixed, and a miss comes before a hit, so anything the shared
    // subject wrongly kept from one pattern could show up in a later answer.
    const std::vector<std::pair<std::string, bool>> patterns = {
        {R"({"op":"logout"})", false},
        {"{\"caf" + kE + "\":\"x\"}", true},
        {"{\"caf" + kE + "\":\"y\"}", false},
        {"login", true},
        {"^$", false},
        {R"({"op":"login"})", true},
    };
    for (const auto& [pattern, expected] : patterns) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(BodyMatcher(pattern).matches(subject), expected);
    }
}

// Random JSON texts over a few keys, with equivalent spellings of one key and repeated keys, so that
// bodies and patterns meet often.
class RandomJson {
public:
    explicit RandomJson(unsigned seed)
        : m_random(seed) {}

    std::string value(int depth) {
        // At depth 0 the remainder stops at 3, which leaves scalars and empty containers and so
        // ends the recursion. Above that, objects take two of the seven cases and arrays one.
        switch (m_random() % (depth > 0 ? 7 : 4)) {
        case 0:
            return pick({"1", "2", "1.0", "-1", "18446744073709551615"});
        case 1:
            return pick({"true", "false", "null"});
        case 2:
            return "\"" + pick({"a", "b", kE, kEDecomposed}) + "\"";
        case 3:
            return pick({"[]", "{}"});
        case 4:
        case 5: {
            std::string object = "{";
            // Gives zero to three members. Keys are drawn independently, so one object can repeat
            // a key or hold both spellings of café.
            for (int i = 0, count = static_cast<int>(m_random() % 4); i < count; ++i) {
                object += (i > 0 ? "," : "") + std::string("\"") +
                          pick({"k", "v", "caf" + kE, "caf" + kEDecomposed, "op"}) + "\":" + value(depth - 1);
            }
            return object + "}";
        }
        default: {
            std::string array = "[";
            for (int i = 0, count = static_cast<int>(m_random() % 3); i < count; ++i) {
                array += (i > 0 ? "," : "") + value(depth - 1);
            }
            return array + "]";
        }
        }
    }

private:
    // The list must not be empty, since the remainder would then divide by zero.
    std::string pick(const std::vector<std::string>& from) { return from[m_random() % from.size()]; }

    std::mt19937 m_random;
};

// A body read only as far as its patterns look gives each pattern the answer the whole body gives:
// one pattern at a time, and several sharing one subject as the rule engine shares it.
TEST(BodyMatcher, ABodyReadForItsPatternsAnswersAsTheWholeBody) {
    // The fixed seed lets a failing round come back when the same build runs again.
    RandomJson random(20261219);
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<BodyMatcher> matchers;
        // Takes in all three patterns before the shaped subject is built, because that one subject
        // has to serve each of them.
        JsonBodyShape shape;
        for (int i = 0; i < 3; ++i) {
            matchers.emplace_back(random.value(3));
            shape.add(matchers.back());
        }
        // Allows one level more than the patterns, so a body can hold nested data that none of
        // them looks at.
        const std::string body = random.value(4);
        BodySubject whole{std::string_view(body)};
        BodySubject shaped{std::string_view(body), &shape};
        for (const BodyMatcher& matcher : matchers) {
            // The subject without a shape gives the reference answer that the other two routes
            // must repeat.
            const bool expected = matcher.matches(whole);
            matched += expected ? 1 : 0;
            EXPECT_EQ(matcher.matches(std::string_view(body)), expected) << body;
            EXPECT_EQ(matcher.matches(shaped), expected) << body;
        }
    }
    // Guards against empty agreement: of the 9000 answers, more than 500 must be matches, or the
    // routes might agree merely because nothing ever matched.
    EXPECT_GT(matched, 500);
}

} // namespace
} // namespace quorvelin
