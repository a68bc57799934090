/*
 * Tests the base64 codec against fixed vectors and malformed text, and checks symbolsEnd and
 * RunIndex, which find where a run of base64 symbols ends, against plain byte-by-byte scans. The
 * helpers build texts whose runs break at chosen or random places, and the same text goes to the
 * code under test and to the simple reference. Random generators start from fixed seeds, so a
 * failure comes back on the next run.
 */
#include "Support/Base64.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quorvelin::base64 {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // The last vector gives its length because it starts with a NUL, which would end a plain C
    // string. Its bytes 00 FF FE split into the six-bit values 0, 15, 63 and 62, hence "AP/+".
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& [bytes, text] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(encode(bytes), text);
        EXPECT_EQ(decode(text), bytes);
    }
}

TEST(Base64, RejectsAnythingButStrictPaddedText) {
    // "Zh==" would carry the same byte as "Zg==": h is 33, or 100001, and its low four bits lie
    // beyond the one byte. Refusing it leaves a single accepted text for each byte string.
    const char* invalid[] = {
        "Zg",       // unpadded
        "Zg=",      // short padding
        "Zm9v\n",   // white space
        " Zm9v",    //
        "Zm 9v",    //
        "Zm9-",     // URL-safe alphabet
        "Zm9_",     //
        "Z===",     // too much padding
        "Zg==Zg==", // padding in the middle
        "=Zm9",     //
        "Zh==",     // non-zero pad bits
        "Zm9=",     //
        "Zm9v!A==", //
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decode(text), std::nullopt);
    }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryLength) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        // 7 and 256 share no factor, so the first 256 bytes are all different and cover every
        // value.
        bytes += static_cast<char>(i * 7 % 256);
        ASSERT_EQ(decode(encode(bytes)), bytes) << "length " << bytes.size();
    }
}

// '=' does not count as a symbol, so padding ends a run.
bool isSymbol(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The reference for symbolsEnd: the first position at or after from that holds no symbol, or the
// text's size if there is none. A from beyond the size comes back unchanged.
std::size_t symbolsEndByteByByte(std::string_view text, std::size_t from) {
    while (from < text.size() && isSymbol(static_cast<unsigned char>(text[from]))) {
        ++from;
    }
    return from;
}

// Symbols in an order that gives every one a place in every vector lane over a few blocks.
std::string symbolText(std::size_t length) {
    static constexpr std::string_view kSymbols =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(length, 'A');
    for (std::size_t i = 0; i < length; ++i) {
        // 37 and 64 share no factor, so any 64 positions in a row hold each symbol once; positions
        // 0, 1 and 2 take indexes 0, 37 and 10.
        text[i] = kSymbols[(i * 37) % kSymbols.size()];
    }
    return text;
}

TEST(Base64, SymbolsEndStopsAtEveryByteValueAtEveryPosition) {
    // Many of these lengths lie on or beside multiples of 16, 32 and 64, where a scan in blocks
    // would hand over to its tail.
    for (const std::size_t length : {0, 1, 15, 16, 31, 32, 33, 63, 64, 65, 95, 127, 128, 129, 200}) {
        const std::string symbols = symbolText(length);
        for (const std::size_t from : {0, 1, 31, 33}) {
            // A start past the end is allowed and returned as it is: length 15 from 31 gives 31.
            ASSERT_EQ(symbolsEnd(symbols, from), std::max(from, length)) << length << " from " << from;
        }
        for (std::size_t at = 0; at < length; ++at) {
            for (int value = 0; value < 256; ++value) {
                std::string text = symbols;
                text[at] = static_cast<char>(value);
                for (const std::size_t from : {0, 1, 33}) {
                    if (from <= length) {
                        ASSERT_EQ(symbolsEnd(text, from), symbolsEndByteByByte(text, from))
                            << "length " << length << ", byte " << value << " at " << at << ", from " << from;
                    }
                }
            }
        }
    }
}

// Runs of every length between bytes of every value, as JSON and binary bodies give them.
std::string mixedText(std::mt19937& random, std::size_t length) {
    std::string text = symbolText(length);
    std::uniform_int_distribution<std::size_t> gap(0, 300);
    std::uniform_int_distribution<int> value(0, 255);
    // The added 1 keeps the loop moving when the gap is 0. A drawn byte may itself be a symbol,
    // which leaves the run unbroken.
    for (std::size_t i = gap(random); i < length; i += 1 + gap(random)) {
        text[i] = static_cast<char>(value(random));
    }
    return text;
}

TEST(Base64, SymbolsEndAgreesWithAByteByByteScanOnRandomText) {
    std::mt19937 random(20261219);
    for (int round = 0; round < 200; ++round) {
        const std::string text =
            mixedText(random, std::uniform_int_distribution<std::size_t>(0, 2000)(random));
        // The upper bound is inclusive, so a start at the very end is probed too, and an empty
        // text still gives a valid range.
        std::uniform_int_distribution<std::size_t> from(0, text.size());
        for (int probe = 0; probe < 50; ++probe) {
            const std::size_t at = from(random);
            ASSERT_EQ(symbolsEnd(text, at), symbolsEndByteByByte(text, at))
                << "round " << round << " from " << at;
        }
    }
}

// Long runs (kept by the index) and short ones, a run reaching the end, and bytes of every value.
std::string runIndexText() {
    // The three bytes replaced below leave runs of 300, then kShortestKept + 98, then 299 symbols.
    // The runs appended later hold exactly kShortestKept symbols and one more than that, to test
    // both sides of the limit.
    std::string text = symbolText(RunIndex::kShortestKept + 700);
    text[300] = '"';
    text[301] = '\x80';
    text[RunIndex::kShortestKept + 400] = '=';
    text += ",\"short\":\"abc\",";
    text += symbolText(RunIndex::kShortestKept);
    text += '\0';
    text += symbolText(RunIndex::kShortestKept + 1);
    return text;
}

// What a scan from each position gives, computed from the back in one pass.
std::vector<std::size_t> scanEnds(std::string_view text) {
    // One entry more than the text has bytes, so that ends[i + 1] exists for the last byte and a
    // start at the end has an answer. "ab=c" gives 2, 2, 2, 4, 4.
    std::vector<std::size_t> ends(text.size() + 1, text.size());
    for (std::size_t i = text.size(); i-- > 0;) {
        ends[i] = isSymbol(static_cast<unsigned char>(text[i])) ? ends[i + 1] : i;
    }
    return ends;
}

void expectIndexAgrees(const RunIndex& index, std::string_view text, const std::vector<std::size_t>& ends,
                       const std::string& what) {
    // Moves by 1 from a multiple of 7 and by 61 from anywhere else, to sample a long text cheaply:
    // 0, 1, 62, 123, 184, 245, 246.
    for (std::size_t from = 0; from <= text.size(); from += from % 7 == 0 ? 1 : 61) {
        ASSERT_EQ(index.symbolsEnd(text, from), std::min(ends[from], text.size()))
            << what << ", from " << from;
    }
}

TEST(Base64, RunIndexGivesWhatAScanGivesWhereverThePiecesSplit) {
    const std::string text = runIndexText();
    const std::vector<std::size_t> ends = scanEnds(text);
    for (std::size_t split = 0; split <= text.size(); ++split) {
        const std::string_view seen = std::string_view(text).substr(0, split);
        RunIndex index;
        // extend takes the whole text seen so far, not just the new piece. The first and last
        // splits cover an empty start and a second call that adds nothing.
        index.extend(seen);
        // Asked before the rest arrives, about what it has seen.
        if (split % 509 == 0) {
            // The expected ends come from seen alone, so a run cut by the split ends at the split
            // for now; the next extend has to carry it on.
            expectIndexAgrees(index, seen, scanEnds(seen), "seen up to " + std::to_string(split));
        }
        index.extend(text);
        expectIndexAgrees(index, text, ends, "split at " + std::to_string(split));
    }
}

TEST(Base64, RunIndexGivesWhatAScanGivesForPiecesOfRandomSizes) {
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        std::string text = mixedText(random, 20000);
        // Long runs too: a stretch with nothing to break it.
        const std::string symbols = symbolText(text.size());
        // Positions 2000 to 8999 become symbols without a break, which random gaps of at most 300
        // would hardly ever leave.
        std::copy(symbols.begin() + 2000, symbols.begin() + 9000, text.begin() + 2000);
        RunIndex index;
        for (std::size_t seen = 0; seen < text.size();) {
            // A piece has at least one byte, so the loop ends, and min stops the last one at the
            // end of the text.
            seen = std::min(text.size(), seen + std::uniform_int_distribution<std::size_t>(1, 3000)(random));
            index.extend(std::string_view(text).substr(0, seen));
        }
        expectIndexAgrees(index, text, scanEnds(text), "round " + std::to_string(round));
    }
}

} // namespace
} // namespace quorvelin::base64
