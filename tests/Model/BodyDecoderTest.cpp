/*
 * Checks how BodyDecoder turns raw bytes and an optional content type into text, an optional note
 * and a binary flag. The main table walks the decision in order: empty input, valid UTF-8, binary,
 * declared charset, code-page fallbacks, then replacement of undecodable bytes, where the first
 * step that applies decides. Small builders produce the expected notes for the tables, and one
 * test spells the notes out as literals so that the builders are checked too. The other tests take
 * single steps further: the binary threshold, the hex preview, charset parsing, long inputs and
 * parallel calls.
 */
#include "Model/BodyDecoder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quorvelin {

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in quorvelin, the
// namespace around BodyDecoder. Inside the unnamed namespace below it would not be found, and
// failures would print Decoded in a generic form.
void PrintTo(const BodyDecoder::Decoded& decoded, std::ostream* os) {
    *os << "{text " << ::testing::PrintToString(decoded.text) << ", note "
        << ::testing::PrintToString(decoded.note) << ", isBinary " << decoded.isBinary << "}";
}

namespace {

using namespace std::string_literals;
using Decoded = BodyDecoder::Decoded;

const std::string kDash = "\xE2\x80\x94";        // U+2014
const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD
// Built from kDash at start-up. Constants in one source file are initialised from top to bottom,
// so kDash has to stay above this line.
const std::string kReplacedNote = "not valid UTF-8 " + kDash + " undecodable bytes replaced";

// The name appears exactly as the caller passes it, so tests must pass the spelling used in the
// content type, such as "Latin1" rather than "latin1".
std::string decodedAsNote(const std::string& name) {
    return "not valid UTF-8 " + kDash + " decoded as " + name;
}

// Extends the plain note, so a guessed code page differs from a declared charset only by the
// ending about accented characters.
std::string fallbackNote(const std::string& name) {
    return decodedAsNote(name) + ", accented characters may be wrong";
}

// The first number is the whole body and the second the part in the preview, at most 256 in these
// tests: a 4096-byte body gives "4096 bytes, showing first 256".
std::string binaryNote(std::size_t size, std::size_t shown) {
    return "binary " + kDash + " " + std::to_string(size) + " bytes, showing first " + std::to_string(shown) +
           " as hex";
}

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    // Reserving the full length first avoids repeated reallocation; the large-body test asks for
    // up to 50000 pieces.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

struct Case {
    const char* name;
    // Literals that contain a NUL need the s suffix. Without it the conversion from a C string
    // stops at the first zero byte, and "\x00\x01\x02" would become an empty body.
    std::string bytes;
    // Absent means that there is no content type at all, which is a different input from an empty
    // string.
    std::optional<std::string> contentType;
    Decoded expected;
};

// Runs each row through both decode and decodeOwned, so the two entry points are held to the same
// results. The checks are EXPECT, so one failing row does not hide those after it.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BodyDecoder::decode(c.bytes, c.contentType), c.expected);
        EXPECT_EQ(BodyDecoder::decodeOwned(c.bytes, c.contentType), c.expected);
    }
}

TEST(BodyDecoder, EachStepOfTheDecision) {
    // In Latin-1 the accented letter is the single byte E9. In UTF-8 that byte opens a three-byte
    // sequence, so at the end of a string it is ill-formed and the decision moves past the UTF-8
    // step.
    const std::string cafeLatin1 = "caf\xE9";
    const std::string cafe = "caf\xC3\xA9";
    // Rows follow the order of the decision. For 82 A0 declared as Shift_JIS: 82 cannot start a
    // UTF-8 sequence, no control byte makes it binary, and the charset reads the pair as U+3042,
    // which is E3 81 82. In the lone-surrogate row the padding matters: 2 + 2 * 2047 = 4096 bytes
    // hold one NUL, far below one percent, so the body is not taken for binary before its charset
    // is tried.
    expectCases({
        // 1. No bytes.
        {"empty body", "", std::nullopt, {"", std::nullopt, false}},
        {"empty body with a charset", "", "text/plain; charset=Shift_JIS", {"", std::nullopt, false}},
        // 2. Valid UTF-8, whatever the declared charset and whatever control bytes it holds.
        {"utf-8 declared latin-1", cafe, "text/plain; charset=iso-8859-1", {cafe, std::nullopt, false}},
        {"utf-8 control bytes", "\x00\x01\x02"s, std::nullopt, {"\x00\x01\x02"s, std::nullopt, false}},
        {"leading byte-order mark kept",
         "\xEF\xBB\xBFhi",
         std::nullopt,
         {"\xEF\xBB\xBFhi", std::nullopt, false}},
        {"ascii declared utf-16", "hello", "text/plain; charset=utf-16", {"hello", std::nullopt, false}},
        // 3. Binary.
        {"binary", "\x00\x01\xFF"s, std::nullopt, {"00 01 ff", binaryNote(3, 3), true}},
        {"utf-16 with a byte-order mark and a declared charset",
         "\xFF\xFE\x68\x00\x69\x00"s,
         "text/plain; charset=utf-16",
         {"ff fe 68 00 69 00", binaryNote(6, 6), true}},
        // 4. The declared charset, named exactly as declared; no control-character test.
        {"declared Shift_JIS",
         "\x82\xA0",
         "text/plain; Charset=\"Shift_JIS\"",
         {"\xE3\x81\x82", decodedAsNote("Shift_JIS"), false}},
        {"declared latin-1 keeps controls",
         "\xE9\x7F\x85",
         "text/plain; charset=iso-8859-1",
         {"\xC3\xA9\x7F\xC2\x85", decodedAsNote("iso-8859-1"), false}},
        {"declared windows-1252, an ambiguous alias in ICU",
         cafeLatin1,
         "text/plain; charset=windows-1252",
         {cafe, decodedAsNote("windows-1252"), false}},
        {"any ICU alias counts",
         cafeLatin1,
         "text/plain; charset=csISOLatin1",
         {cafe, decodedAsNote("csISOLatin1"), false}},
        // A declared charset that fails or is not one leads to the fallbacks.
        {"truncated Shift_JIS",
         cafeLatin1,
         "text/plain; charset=Shift_JIS",
         {cafe, fallbackNote("windows-1250"), false}},
        {"unknown charset",
         cafeLatin1,
         "text/plain; charset=x-no-such-charset",
         {cafe, fallbackNote("windows-1250"), false}},
        {"declared utf-8",
         cafeLatin1,
         "text/plain; charset=UTF-8",
         {cafe, fallbackNote("windows-1250"), false}},
        {"declared utf8, ICU's alias of UTF-8",
         cafeLatin1,
         "text/plain; charset=utf8",
         {cafe, fallbackNote("windows-1250"), false}},
        {"name with a NUL is no name",
         cafeLatin1,
         "text/plain; charset=latin1\0x"s,
         {cafe, fallbackNote("windows-1250"), false}},
        // A lone surrogate has no UTF-8 form, so this strict UTF-16 reading fails; the NUL then stops every
        // fallback.
        {"utf-16 with a lone surrogate",
         "\x00\xD8"s + repeat("AN", 2047),
         "text/plain; charset=utf-16le",
         {"\x00"s + kReplacement + repeat("AN", 2047), kReplacedNote, false}},
        // CESU-8 and UTF-7 readings can hold one; ICU passes it on, but it still is no text.
        {"cesu-8 with a lone surrogate",
         "\xED\xA0\x80",
         "text/plain; charset=CESU-8",
         {"\xC3\xAD\xC2\xA0\xE2\x82\xAC", fallbackNote("windows-1250"), false}},
        // 5. Fallbacks, in order, rejecting readings with control characters.
        {"latin-1 without a charset", cafeLatin1, std::nullopt, {cafe, fallbackNote("windows-1250"), false}},
        {"tab, line feed and carriage return are text",
         "\xE9\t\n\r",
         std::nullopt,
         {"\xC3\xA9\t\n\r", fallbackNote("windows-1250"), false}},
        {"0x98 undefined in windows-1250",
         "\x98",
         std::nullopt,
         {"\xCB\x9C", fallbackNote("windows-1252"), false}},
        {"0x83 undefined in windows-1250",
         "\x83",
         std::nullopt,
         {"\xC6\x92", fallbackNote("windows-1252"), false}},
        // 6. Replacement, one U+FFFD per maximal ill-formed subpart.
        {"81 C0", "\x81\xC0", std::nullopt, {kReplacement + kReplacement, kReplacedNote, false}},
        {"0x90 undefined in both code pages", "\x90", std::nullopt, {kReplacement, kReplacedNote, false}},
        {"8D 83 undefined in one code page each",
         "\x8D\x83",
         std::nullopt,
         {kReplacement + kReplacement, kReplacedNote, false}},
        // DEL, a control character that does not count towards binary, makes every fallback fail.
        {"truncated three-byte sequence",
         "\x7F\xE2\x82",
         std::nullopt,
         {"\x7F" + kReplacement, kReplacedNote, false}},
        {"truncated four-byte sequence",
         "\x7F\xF0\x9F\x98",
         std::nullopt,
         {"\x7F" + kReplacement, kReplacedNote, false}},
        {"surrogate",
         "\x7F\xED\xA0\x80",
         std::nullopt,
         {"\x7F" + repeat(kReplacement, 3), kReplacedNote, false}},
        {"overlong", "\x7F\xC0\xAF", std::nullopt, {"\x7F" + repeat(kReplacement, 2), kReplacedNote, false}},
        {"above U+10FFFF",
         "\x7F\xF4\x90\x80\x80",
         std::nullopt,
         {"\x7F" + repeat(kReplacement, 4), kReplacedNote, false}},
        {"vertical tab is a control character",
         "\xE9\x0B",
         std::nullopt,
         {kReplacement + "\x0B", kReplacedNote, false}},
        {"form feed is a control character",
         "a\x0C\xE9",
         std::nullopt,
         {"a\x0C" + kReplacement, kReplacedNote, false}},
    });
}

TEST(BodyDecoder, FallbackReadingsWithControlCharactersAnywhereAreRejected) {
    // Bytes whose windows-1250, windows-1252 and ISO 8859-1 readings all are control characters (0x90 is
    // U+0090 in each), and a tab, which is text, at every position of a body longer than a few words.
    struct Kind {
        char byte;
        bool control;
    };
    const Kind kinds[] = {{'\x01', true}, {'\x0B', true}, {'\x1F', true}, {'\x7F', true},
                          {'\x90', true}, {'\t', false},  {'\r', false}};
    for (const Kind& kind : kinds) {
        for (std::size_t position = 0; position < 40; ++position) {
            // The cast through unsigned char keeps 0x90 from being printed as -112 where char is
            // signed, and int makes the stream print a number instead of a raw control character.
            SCOPED_TRACE(::testing::Message()
                         << int(static_cast<unsigned char>(kind.byte)) << " at " << position);
            std::string bytes = "caf\xE9" + std::string(196, 'a'); // one control byte in 200 is not binary
            // Starting at index 4 leaves the E9 at index 3 in place, so the body stays invalid
            // UTF-8. Even 0x90 right after it, a legal second byte, is followed by 'a' where a
            // third byte is required.
            bytes[4 + position] = kind.byte;
            const Decoded decoded = BodyDecoder::decode(bytes, std::nullopt);
            // Comparing the note is enough to tell the paths apart: one control character rejects
            // every fallback and leads to replacement, while tab and carriage return let
            // windows-1250 succeed.
            EXPECT_EQ(decoded.note, kind.control ? kReplacedNote : fallbackNote("windows-1250"));
        }
    }
}

// The expected texts are literals instead of calls to the builders above, because a mistake in a
// builder would otherwise need no change in the tables to go unnoticed.
TEST(BodyDecoder, NoteTextsByteForByte) {
    EXPECT_EQ(BodyDecoder::decode("\x00\x01\xFF"s, std::nullopt).note,
              "binary \xE2\x80\x94 3 bytes, showing first 3 as hex");
    // A bare parameter without a media type is enough for the charset to be found.
    EXPECT_EQ(BodyDecoder::decode("\x82\xA0", "charset=Shift_JIS").note,
              "not valid UTF-8 \xE2\x80\x94 decoded as Shift_JIS");
    EXPECT_EQ(BodyDecoder::decode("caf\xE9", std::nullopt).note,
              "not valid UTF-8 \xE2\x80\x94 decoded as windows-1250, accented characters may be wrong");
    EXPECT_EQ(BodyDecoder::decode("\x81\xC0", std::nullopt).note,
              "not valid UTF-8 \xE2\x80\x94 undecodable bytes replaced");
}

TEST(BodyDecoder, BinaryCountsControlBytesAmongTheFirst4096) {
    // 41 / 4096 is just above 1 %, 40 / 4096 just below.
    const auto body = [](std::size_t controls, char control = '\x01', std::size_t size = 4096,
                         std::size_t offset = 1) {
        std::string bytes(size, 'a');
        // Makes the body invalid UTF-8; otherwise decoding would end at the UTF-8 step and never
        // count control bytes. The default offset of 1 keeps this byte from being overwritten.
        bytes[0] = '\xE9';
        for (std::size_t i = 0; i < controls; ++i) {
            // Indexing is unchecked, so offset + controls must not exceed size. The largest index
            // used here is 4096 + 199 = 4295, in a body of 8192.
            bytes[offset + i] = control;
        }
        return bytes;
    };
    struct BinaryCase {
        const char* name;
        std::string bytes;
        bool binary;
    };
    // The share is taken over the first 4096 bytes, not the whole body: 41 of 8192 would be only
    // half a percent, yet it counts as binary. The comparison is strict, so 1 in 100 is still text
    // and 2 in 100 is not.
    const BinaryCase cases[] = {
        {"41 of 4096", body(41), true},
        {"40 of 4096", body(40), false},
        {"41 NULs", body(41, '\0'), true},
        {"41 unit separators", body(41, '\x1F'), true},
        {"41 within the first 4096 of 8192", body(41, '\x01', 8192), true},
        {"200 after the first 4096", body(200, '\x01', 8192, 4096), false},
        {"tab to carriage return do not count", body(2000, '\x0B'), false},
        {"DEL does not count", body(2000, '\x7F'), false},
        {"high bytes do not count", body(2000, '\x85'), false},
        {"short body", "\x01\xE9"s, true},
        {"exactly 1 % is not binary", body(1, '\x01', 100), false},
        {"2 %", body(2, '\x01', 100), true},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BodyDecoder::decode(c.bytes, std::nullopt).isBinary, c.binary);
    }

    // Below the threshold the decision goes on: the control bytes fail every fallback, while a declared
    // charset takes them.
    const std::string forty = body(40);
    // The E9 is followed by 01, so it alone becomes one U+FFFD; 1 + 40 + 4055 accounts for all
    // 4096 input bytes.
    const std::string fortyText = kReplacement + std::string(40, '\x01') + std::string(4096 - 41, 'a');
    EXPECT_EQ(BodyDecoder::decode(forty, std::nullopt), (Decoded{fortyText, kReplacedNote, false}));
    const std::string fortyLatin1 = "\xC3\xA9" + std::string(40, '\x01') + std::string(4096 - 41, 'a');
    EXPECT_EQ(BodyDecoder::decode(forty, "text/plain; charset=latin1"),
              (Decoded{fortyLatin1, decodedAsNote("latin1"), false}));
    EXPECT_EQ(BodyDecoder::decode(body(41), std::nullopt).note, binaryNote(4096, 256));
}

TEST(BodyDecoder, HexPreview) {
    std::string seventeen;
    for (int i = 0; i < 16; ++i) {
        seventeen += static_cast<char>(i);
    }
    // FF never occurs in UTF-8. Without it the sixteen bytes before would be valid UTF-8 and come
    // back unchanged as text instead of as hex.
    seventeen += '\xFF';
    EXPECT_EQ(BodyDecoder::decode(seventeen, std::nullopt),
              (Decoded{"00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\nff", binaryNote(17, 17), true}));

    // Dropping the first byte leaves exactly one full line, which must not end in a line feed.
    const std::string sixteen = seventeen.substr(1);
    EXPECT_EQ(BodyDecoder::decode(sixteen, std::nullopt).text,
              "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ff");

    // Only the first 256 of 1000 bytes: 16 lines of 47 characters, no trailing line feed.
    std::string thousand;
    for (int i = 0; i < 1000; ++i) {
        thousand += static_cast<char>(i % 256);
    }
    const Decoded decoded = BodyDecoder::decode(thousand, std::nullopt);
    EXPECT_TRUE(decoded.isBinary);
    EXPECT_EQ(decoded.note, binaryNote(1000, 256));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The condition both searches and assigns end, so the loop collects only pieces closed by a
    // line feed. The last piece is added after the loop; a trailing line feed in the text would
    // show up as a seventeenth, empty line.
    for (std::size_t end; (end = decoded.text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(decoded.text.substr(start, end - start));
    }
    lines.push_back(decoded.text.substr(start));
    // This has to be an ASSERT, since front() and back() below need a non-empty vector.
    ASSERT_EQ(lines.size(), 16u);
    for (const std::string& line : lines) {
        // Sixteen pairs of digits and fifteen spaces: 32 + 15 = 47.
        EXPECT_EQ(line.size(), 47u);
    }
    EXPECT_EQ(lines.front(), "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
    EXPECT_EQ(lines.back(), "f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 fa fb fc fd fe ff");
}

TEST(BodyDecoder, CharsetFromContentType) {
    // Latin-1 bytes: a charset that is found and known names itself in the note; none falls back.
    const std::string bytes = "caf\xE9";
    const std::string text = "caf\xC3\xA9";
    struct CharsetCase {
        std::optional<std::string> contentType;
        std::optional<std::string> name; // absent: the fallback reading
    };
    // Blanks and both kinds of quotes are stripped around the value, even when nested, but a space
    // before the equals sign means that no charset is found. When the first charset piece is
    // unknown, a later valid one is not tried.
    const CharsetCase cases[] = {
        {std::nullopt, std::nullopt},
        {"text/html; charset=latin1", "latin1"},
        {"text/html;charset=\"Latin1\"", "Latin1"},
        {"text/html; charset='ISO-8859-1'", "ISO-8859-1"},
        {"text/html; CHARSET= \" latin1 \" ", "latin1"},
        {"text/html; charset=\t'\"latin1\"'\t", "latin1"},
        {"text/html;\xC2\xA0\tcharset=latin1\xE3\x80\x80", "latin1"}, // NBSP, tab, ideographic space
        {"charset=latin1", "latin1"},                                 // the media-type piece too
        {"charset=latin1; text/html", "latin1"},
        {";;charset=latin1;;", "latin1"},
        {"text/html; charset=latin1; charset=x-no-such-charset", "latin1"},
        {"text/html; charset=x-no-such-charset; charset=latin1", std::nullopt}, // the first piece decides
        {"text/html;\ncharset=latin1", std::nullopt},                           // line breaks are not trimmed
        {"text/html; charset = latin1", std::nullopt},
        {"text/html; xcharset=latin1", std::nullopt},
        {"text/html; charset=", std::nullopt},
        {"text/html; charset=\"\"", std::nullopt},
        {"text/html", std::nullopt},
        {"", std::nullopt},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.contentType));
        // E9 is the same letter in Latin-1 and windows-1250, so the text is equal on both paths
        // and only the note reveals whether the charset was recognised.
        const Decoded expected{text, c.name ? decodedAsNote(*c.name) : fallbackNote("windows-1250"), false};
        EXPECT_EQ(BodyDecoder::decode(bytes, c.contentType), expected);
    }
}

TEST(BodyDecoder, LargeBodiesConvertWhole) {
    // Outputs far longer than one conversion chunk, with sequences cut at every position across chunks.
    const std::string mixedUtf8 = repeat("abc \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ", 50000);
    EXPECT_EQ(BodyDecoder::decode(mixedUtf8, std::nullopt), (Decoded{mixedUtf8, std::nullopt, false}));

    EXPECT_EQ(BodyDecoder::decode(repeat("caf\xE9 ", 50000), std::nullopt),
              (Decoded{repeat("caf\xC3\xA9 ", 50000), fallbackNote("windows-1250"), false}));

    EXPECT_EQ(BodyDecoder::decode(repeat("\x82\xA0", 30001), "text/plain; charset=Shift_JIS"),
              (Decoded{repeat("\xE3\x81\x82", 30001), decodedAsNote("Shift_JIS"), false}));

    // The leading DEL rules out the fallbacks, since windows-1250 could otherwise read these
    // bytes. In each piece FF gives one U+FFFD, and the cut sequence E2 82 gives one for both
    // bytes.
    EXPECT_EQ(BodyDecoder::decode("\x7F" + repeat("ab\xFF\xE2\x82", 20000), std::nullopt),
              (Decoded{"\x7F" + repeat("ab" + kReplacement + kReplacement, 20000), kReplacedNote, false}));
}

TEST(BodyDecoder, ConcurrentDecoding) {
    struct Input {
        std::string bytes;
        std::optional<std::string> contentType;
    };
    // The inputs take different paths: valid UTF-8, binary, declared charset, windows-1250,
    // windows-1252 and replacement, so threads on different paths overlap.
    const std::vector<Input> inputs = {
        {repeat("caf\xC3\xA9 ", 1000), std::nullopt},
        {"\x00\x01\xFF"s, std::nullopt},
        {repeat("\x82\xA0", 1000), "text/plain; charset=Shift_JIS"},
        {repeat("caf\xE9 ", 1000), "text/plain; charset=x-no-such-charset"},
        {repeat("\x83 ", 1000), std::nullopt},
        {"\x7F" + repeat("\xE2\x82 ", 1000), std::nullopt},
    };
    // Reference results come from a single thread before the others start; afterwards the vector
    // is only read, so it needs no lock.
    std::vector<Decoded> expected;
    for (const Input& input : inputs) {
        expected.push_back(BodyDecoder::decode(input.bytes, input.contentType));
    }

    constexpr int kThreads = 8;
    std::atomic<int> mismatches{0};
    // Holds the threads back until all have arrived, so that early ones do not finish before late
    // ones start. The count must equal the number of threads, or they would wait forever.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda captures locals by reference, which is valid only because every thread is
        // joined before the test returns.
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < 50; ++round) {
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    if (BodyDecoder::decode(inputs[i].bytes, inputs[i].contentType) != expected[i]) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // Destroying a thread that is still joinable ends the program, and the counter is final
        // only after the last join.
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace quorvelin
