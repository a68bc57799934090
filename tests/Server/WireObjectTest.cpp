/*
 * Holds WireObject to what json::parse does, and its base64 reads to what base64::decode does.
 * Fixed and randomly mutated documents go through expectSameAsReference, which wants the same
 * verdict from both readers and then the same typed reads of each member. The base64 tests go
 * through base64Member, which wraps an encoded text in a document with one member, so unescaping
 * and decoding are exercised together. The random input comes from generators with constant seeds,
 * so a failing round can be repeated.
 */
#include "Server/WireObject.h"

#include "Support/Base64.h"
#include "Support/Json.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using json::Json;

// json::parse is the reference. A raw NUL byte is never valid JSON, but json::parse stops reading at
// one, so a document followed by a NUL and anything at all passes there; the wire reader refuses it.
std::optional<Json> reference(std::string_view text) {
    auto parsed = json::parse(text);
    // The parse result is tested before it is dereferenced. Valid JSON with an array, a string or
    // a number at the top counts as refused, because the wire reader is compared on objects only.
    if (!parsed || !parsed->is_object() || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return parsed;
}

// Reads `text` both ways and compares what every typed read of every key gives.
void expectSameAsReference(std::string_view text) {
    const std::optional<Json> expected = reference(text);
    const std::optional<WireObject> actual = WireObject::read(text);
    // Both readers must accept the text or both refuse it. A mismatch leaves only this helper, not
    // the calling test, and keeps the reads below from using an empty optional.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << json::dump(Json(std::string(text)));
    if (!expected) {
        return;
    }
    // Walks the keys the parser kept. A repeated key, as in {"a":"x","a":7}, is a single item
    // here, so the reader must settle on the same one of the two values.
    for (const auto& [key, value] : expected->items()) {
        SCOPED_TRACE(key);
        // Each value is read as each of the four kinds, whatever it really is. For 200.0, 200.5 or
        // 9223372036854775808 the reader must therefore agree with json::asInt64 on whether there
        // is an integer at all.
        EXPECT_EQ(actual->string(key), json::asString(value));
        EXPECT_EQ(actual->integer(key), json::asInt64(value));
        EXPECT_EQ(actual->boolean(key), json::asBool(value));
        EXPECT_EQ(actual->stringMap(key), json::asStringMap(value));
    }
    EXPECT_FALSE(actual->string("no such key"));
}

// nested(3) gives [[[]]]. With the object around them, the depths 511 and 512 used below make 512
// and 513 levels, and the readers must agree on both.
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(WireObject, ReadsAsJsonParseDoes) {
    // No outcome is written down in this table, since json::parse decides each one; a new entry
    // needs only the text. The last entry has 200 brackets inside a string, where they are plain
    // characters and add no depth.
    const std::vector<std::string> documents = {
        "{}",
        " \t\r\n{ } \n",
        "\xEF\xBB\xBF{\"a\":1}",
        "\xEF\xBB\xBF {\"a\":1}",
        " \xEF\xBB\xBF{\"a\":1}",
        "{\"a\":\xEF\xBB\xBF"
        "1}",
        R"({"method":"POST","url":"https://x.test/a?b=1","headers":{"Content-Type":"text/plain"},"body":"YQ=="})",
        R"({"a":"x","a":7})",
        R"({"a":1,"a":"x"})",
        R"({"s":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20AC\uD83D\uDE00\u0000"})",
        R"({"s":"\uD83D"})",
        R"({"s":"\uDE00"})",
        R"({"s":"\uD83D\u0041"})",
        R"({"s":"\uD83Dx"})",
        R"({"s":"\u12"})",
        R"({"s":"\u12G4"})",
        R"({"s":"\x"})",
        R"({"s":"\'"})",
        "{\"s\":\"tab\tinside\"}",
        "{\"s\":\"caf\xC3\xA9\"}",
        "{\"s\":\"caf\xC3\"}",
        "{\"s\":\"\xED\xA0\x80\"}",
        "{\"s\":\"\xC3\\u0041\"}",
        "{\"s\":\"\xF4\x90\x80\x80\"}",
        "{\"caf\xC3\xA9\":true,\"\\u0063\":false}",
        R"({"n":200,"f":200.0,"g":200.5,"e":1e2,"big":9223372036854775807,"over":9223372036854775808})",
        R"({"neg":-9223372036854775808,"u":18446744073709551616,"z":-0,"t":true,"nul":null})",
        R"({"n":01})",
        R"({"n":1.})",
        R"({"n":.5})",
        R"({"n":+1})",
        R"({"n":1e400})",
        R"({"n":tru})",
        R"({"n":nulls})",
        R"({"h":{"a":"1","b":"2"},"mixed":{"a":"1","b":2},"arr":["x",{"y":[1,2,{"z":"]}"}]}]})",
        R"({"a":1,})",
        R"({"a":1,,"b":2})",
        R"({,"a":1})",
        R"({"a" 1})",
        R"({"a":})",
        R"({a:1})",
        R"({'a':1})",
        R"({"a":1}})",
        R"({"a":1} x)",
        R"({"a":[1,2})",
        R"({"a":[1,2}])",
        R"({"a":"unterminated})",
        R"({"a":"x\)",
        "{\"a\":1}\0",
        "{\"a\":1\0}",
        "{\"a\":[1\0]}",
        "{\"a\":\"\0\"}",
        "[]",
        "\"text\"",
        "42",
        "",
        "   ",
        "{",
        "{\"a\":" + nested(511) + "}",
        "{\"a\":" + nested(512) + "}",
        "{\"a\":\"" + std::string(200, '[') + "\"}",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(json::dump(Json(document)));
        expectSameAsReference(document);
    }
}

// Seeded and bounded: valid documents cut, spliced and sprinkled with the bytes that matter to a
// JSON reader, each compared with the reference.
TEST(WireObject, MutatedDocumentsReadAsJsonParseDoes) {
    // The seeds are valid documents, so a few edits can leave a long well-formed stretch that the
    // reader gets through before it meets the damage.
    const std::vector<std::string> seeds = {
        R"({"method":"POST","url":"https://x.test/a","headers":{"Content-Type":"application/json"},"body":"eyJhIjoxfQ==","app":"Demo"})",
        R"({"traceId":"0F3C","seq":2,"status":200,"ms":12,"bytes":5,"error":"","responseHeaders":{"A":"b"},"responseBody":"aGVsbG8=","responseBodyTruncated":false})",
        R"({"s":"\u00e9\uD83D\uDE00\n","n":[1,-2.5e3,{"k":null}],"t":true})",
        "{\"long\":\"" + std::string(300, 'Q') + "\",\"u\":\"caf\xC3\xA9\"}",
    };
    // The NUL is built by count, because a string made from a plain literal ends at the first NUL.
    const std::string sprinkles[] = {"\"",
                                     "\\",
                                     "{",
                                     "}",
                                     "[",
                                     "]",
                                     ",",
                                     ":",
                                     " ",
                                     std::string(1, '\0'),
                                     "\xC3",
                                     "\x80",
                                     "\xEF\xBB\xBF",
                                     "u",
                                     "0",
                                     "e",
                                     "-",
                                     "\\u",
                                     "\\uD83D",
                                     "1",
                                     "n",
                                     "\t"};
    // The standard fixes what mt19937 yields for a given seed, so the iteration number in the
    // trace is enough to find a failing document again.
    std::mt19937 random(20240301);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        std::string text = seeds[random() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // The position may be one past the last byte, which lets an insertion append. The
            // cases that need an existing byte check for it first.
            const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 4) {
            case 0:
                text.insert(at, sprinkles[random() % std::size(sprinkles)]);
                break;
            case 1:
                if (at < text.size()) {
                    text.erase(at, 1 + random() % 3);
                }
                break;
            case 2:
                if (at < text.size()) {
                    text[at] = static_cast<char>(random() % 256);
                }
                break;
            default:
                // Cuts the text at the chosen place, possibly down to nothing; a later edit in the
                // same round then has only position 0 left.
                text.resize(at);
                break;
            }
        }
        SCOPED_TRACE(iteration);
        expectSameAsReference(text);
        // Stops at the first document that differs, so one fault does not repeat itself through
        // the remaining rounds.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

std::optional<std::string> base64Member(const std::string& encoded, std::size_t limit) {
    // json::dump quotes and escapes the text, so the newline in "YQ==\n" arrives as an escape and
    // it is the base64 check that has to refuse it. The document is a named string that lives
    // until the member has been read.
    const std::string document = "{\"b\":" + json::dump(Json(encoded)) + "}";
    const auto object = WireObject::read(document);
    EXPECT_TRUE(object);
    return object ? object->base64("b", limit) : std::nullopt;
}

TEST(WireObject, Base64IsStrictAndOnlyThePrefixIsReturned) {
    struct Case {
        std::string encoded;
        std::optional<std::string> decoded;
    };
    // Strictness covers the unused bits too. In "YQ==" the Q stands for 010000: two bits complete
    // the letter a and the other four are zero. In "YR==" the R is 010001, which leaves a bit set,
    // so the text is refused although the same byte could be read from it.
    const std::vector<Case> cases = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"YQ", std::nullopt},
        {"YQ==\n", std::nullopt},
        {"YR==", std::nullopt},
        {"Y===", std::nullopt},
        {"====", std::nullopt},
        {"=YQ=", std::nullopt},
        {"YQ==YQ==", std::nullopt},
        {"YW Jj", std::nullopt},
        {"YW-j", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        // The limit of 100 is above each decoded length here, so whole results are compared.
        EXPECT_EQ(base64Member(c.encoded, 100), c.decoded);
    }
    // Written with "\/", as some JSON writers escape every slash.
    const std::string slashes = R"({"b":"\/\/8="})";
    const auto escaped = WireObject::read(slashes);
    ASSERT_TRUE(escaped);
    // Unescaped, the member is "//8=". Its digits 63, 63 and 60 are 111111 111111 111100, which
    // gives two bytes of 0xFF and two zero bits to spare.
    EXPECT_EQ(escaped->base64("b", 100), std::string("\xFF\xFF"));
    const std::string number = R"({"b":7})";
    EXPECT_FALSE(WireObject::read(number)->base64("b", 100));
}

// Every length around the vector block sizes, every limit around the group size, and one foreign
// byte anywhere, also far past the decoded prefix.
TEST(WireObject, Base64PrefixAgreesWithTheStrictDecoder) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 260; ++length) {
        std::string bytes(length, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random() % 256);
        }
        const std::string encoded = base64::encode(bytes);
        // Limits 0 to 4 lie around the three bytes that one group of four characters holds. The
        // largest size_t stands for no limit and would show up arithmetic that overflows when it
        // rounds the limit up.
        for (std::size_t limit :
             {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, length / 2,
              length, length + 1, std::numeric_limits<std::size_t>::max()}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, limit " + std::to_string(limit));
            EXPECT_EQ(base64Member(encoded, limit), bytes.substr(0, std::min(limit, length)));
        }
        if (!encoded.empty()) {
            std::string broken = encoded;
            // The replacement can be '=' where a '=' already stood, which leaves the text valid.
            // That is why the strict decoder gives the expected verdict below instead of a fixed
            // refusal.
            broken[random() % broken.size()] = "!-_.=\x80"[random() % 6];
            SCOPED_TRACE(broken);
            EXPECT_EQ(base64Member(broken, 3).has_value(), base64::decode(broken).has_value());
        }
    }
    std::string longText = base64::encode(std::string(300000, 'x'));
    // 300000 bytes encode to 400000 characters, and the ten bytes asked for come from the first
    // 16. The bad character at 250000 must still make the whole read fail.
    longText[250000] = '*';
    EXPECT_FALSE(base64Member(longText, 10));
}

} // namespace
} // namespace quorvelin
