/*
 * Tests the JSON layer from text to typed values: what parse accepts and how deep it may nest, how
 * the typed reads refuse a value of the wrong kind, how ObjectReader remembers a failure across
 * reads, and how dump writes text that is not valid UTF-8. parse reports failure as an empty
 * result, so the tests dereference it directly where the text is known to be good.
 */
#include "Support/Json.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace quorvelin::json {
namespace {

// nested(2) gives "[[1]]". A negative depth would turn into a huge size in the cast, so depth must
// be 0 or more.
std::string nested(int depth, const std::string& inner = "1") {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(Json, ParsesDocumentsAndTopLevelScalars) {
    struct Case {
        std::string text;
        bool isJson;
    };
    // 1e400 is well formed but beyond the largest double, about 1.8e308, and a byte FF occurs
    // nowhere in valid UTF-8, so both are refused.
    const Case cases[] = {
        {R"({"a":[1,2,{"b":null}]})", true},
        {"\"text\"", true},
        {"42", true},
        {"-1.5e3", true},
        {"true", true},
        {"null", true},
        {"  [ ]  ", true},
        {"\xEF\xBB\xBF{}", true}, // a leading byte-order mark is skipped
        {"", false},
        {"{", false},
        {"[1,]", false},
        {"{'a':1}", false},
        {"1e400", false},
        {"\"\xFF\"", false},
        {"[1] trailing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text).has_value(), c.isJson);
    }
}

TEST(Json, NestingLimitIsFiveHundredAndTwelveLevels) {
    EXPECT_TRUE(parse(nested(kMaxDepth)).has_value());
    EXPECT_FALSE(parse(nested(kMaxDepth + 1)).has_value());
    // Unlimited recursion could exhaust the stack at this depth; it has to come back as an
    // ordinary failure.
    EXPECT_FALSE(parse(nested(200000)).has_value());
    // Brackets inside strings, escaped quotes included, are not nesting.
    const std::string deepText = "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"";
    // The quote in the middle is escaped, so the string runs on through the 1000 braces. A depth
    // count that took it for the end would refuse this text.
    EXPECT_TRUE(parse("[" + deepText + "]").has_value());
    // Objects count like arrays.
    std::string objects;
    // The <= makes this kMaxDepth + 1 objects, one level too many, and the closing braces below
    // match that count.
    for (int i = 0; i <= kMaxDepth; ++i) {
        objects += "{\"k\":";
    }
    objects += "1" + std::string(kMaxDepth + 1, '}');
    EXPECT_FALSE(parse(objects).has_value());
}

TEST(Json, IntegerReadsTakeOnlyWholeNumbersInRange) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    // What counts is the value, not the spelling: 200.0 and 2e2 are whole numbers.
    // 9223372036854775807 is the largest int64, so one more gives nullopt, as does 1e19, which is
    // whole but too large.
    const Case cases[] = {
        {"200", 200},
        {"-7", -7},
        {"200.0", 200},
        {"2e2", 200},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1e19", std::nullopt},
        {"-1e19", std::nullopt},
        {"200.5", std::nullopt},
        {"true", std::nullopt},
        {"\"200\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(asInt64(*parse(c.text)), c.expected);
    }
}

TEST(Json, BoolAndStringReadsTakeOnlyTheirOwnType) {
    EXPECT_EQ(asBool(*parse("true")), true);
    // A false that was read is a value, distinct from the nullopt of a wrong type.
    EXPECT_EQ(asBool(*parse("false")), false);
    EXPECT_EQ(asBool(*parse("1")), std::nullopt);
    EXPECT_EQ(asBool(*parse("\"true\"")), std::nullopt);
    EXPECT_EQ(asString(*parse("\"x\"")), "x");
    EXPECT_EQ(asString(*parse("1")), std::nullopt);
    EXPECT_EQ(asStringMap(*parse(R"({"a":"1","b":""})")),
              (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}}));
    // One value that is not a string fails the whole map, and null gets no exception here.
    EXPECT_EQ(asStringMap(*parse(R"({"a":1})")), std::nullopt);
    EXPECT_EQ(asStringMap(*parse(R"({"a":null})")), std::nullopt);
    EXPECT_EQ(asStringMap(*parse(R"(["a"])")), std::nullopt);
}

TEST(Json, ObjectReaderTreatsNullAsAbsentAndWrongTypesAsFailure) {
    const Json object = *parse(R"({"name":"n","count":3,"flag":null,"bad":"x"})");
    ObjectReader reader(object);
    EXPECT_EQ(reader.string("name"), "n");
    EXPECT_EQ(reader.integer("count"), 3);
    // Null and missing members give nullopt and leave ok() true. A wrong type gives the same
    // nullopt but clears ok(), so a caller needs ok() to tell the two apart.
    EXPECT_EQ(reader.boolean("flag"), std::nullopt);
    EXPECT_EQ(reader.boolean("missing"), std::nullopt);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.integer("bad"), std::nullopt);
    EXPECT_FALSE(reader.ok());

    // Anything but an object fails from the start, before a single read.
    ObjectReader notAnObject(*parse("[1]"));
    EXPECT_FALSE(notAnObject.ok());
}

TEST(Json, DumpNeverThrowsOnInvalidUtf8) {
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    Json value = {{"k", std::string("a\xFF"
                                    "b")}};
    // EF BF BD is U+FFFD, the replacement character, put in place of the bad byte.
    EXPECT_EQ(dump(value), "{\"k\":\"a\xEF\xBF\xBD"
                           "b\"}");
    OrderedJson ordered;
    // z goes in before a and has to come out first, so sorting the keys would fail the test.
    ordered["z"] = 1;
    ordered["a"] = std::string("\xC3");
    EXPECT_EQ(dump(ordered), "{\"z\":1,\"a\":\"\xEF\xBF\xBD\"}");
}

} // namespace
} // namespace quorvelin::json
