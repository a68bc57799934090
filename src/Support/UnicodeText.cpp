/*
 * Validates, cuts, case-maps, normalizes, compares and trims UTF-8 text. The validator and the cut
 * work on raw bytes and share one reading of lead bytes. Case mapping and normalization convert to
 * UTF-16, let ICU do the work and convert back; if ICU reports an error they return the input
 * unchanged. Comparison tries plain bytes first and turns to ICU only when ASCII rules cannot
 * decide. The trims decode code points in place and return a view into the caller's text, so that
 * text must outlive the result.
 */
#include "Support/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace quorvelin::text {

namespace {

// Length of the sequence that the lead byte starts, 0 for a byte that cannot lead.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    // F5 and above are left out because they would encode values beyond U+10FFFF.
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The allowed range of the second byte depends on the lead byte (RFC 3629's table).
bool secondByteValid(unsigned char lead, unsigned char second) {
    // E0 and F0 raise the lower bound to keep out overlong forms. ED lowers the upper bound to
    // keep out surrogates: ED A0 80 would decode to U+D800. F4 lowers it to stay within U+10FFFF.
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return second >= 0x80 && second <= 0xBF;
    }
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Runs the mapper twice: once without a buffer to learn the length, then into a buffer of that
// size. Upper-casing "ß" has one unit going in and needs two coming out.
template <typename Mapper> std::string mapCase(std::string_view text, Mapper mapper) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    // Full case mapping can lengthen the text; ICU reports the size it needs.
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = mapper(nullptr, 0, source.getBuffer(), source.length(), "", &status);
    // With no room for output, an overflow status is the expected answer here and only other
    // errors count as failure.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::string(text);
    }
    icu::UnicodeString result;
    UChar* buffer = result.getBuffer(needed);
    status = U_ZERO_ERROR;
    needed = mapper(buffer, needed, source.getBuffer(), source.length(), "", &status);
    // The buffer must be released before the string is used again, on failure too, when it is left
    // empty.
    result.releaseBuffer(U_SUCCESS(status) ? needed : 0);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    return toUtf8(result);
}

// The predicate returns true for characters to drop. Both scans stop at the first malformed
// sequence, so broken bytes and whatever lies inside them are kept.
template <typename Keep> std::string_view trim(std::string_view text, Keep isTrimmed) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isTrimmed(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    // The backward scan never passes `start`, so a text made only of trimmed characters ends as an
    // empty view.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isTrimmed(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

} // namespace

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs dominate real bodies: check thirty-two bytes at a time, then eight.
        while (i + 32 <= n) {
            std::uint64_t words[4];
            std::memcpy(words, p + i, sizeof words);
            // A byte outside ASCII has its top bit set, so one mask over the combined words tests
            // all 32 bytes. On a hit the narrower loops below find the exact place.
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 32;
        }
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(lead);
        // The order matters: the length test comes before the read of the second byte, which a
        // truncated sequence at the end would not have. The lead is at least 0x80 here, so a valid
        // length is two or more.
        if (length == 0 || i + static_cast<std::size_t>(length) > n || !secondByteValid(lead, p[i + 1])) {
            return false;
        }
        // Only the second byte has a range that depends on the lead; later ones need just the
        // continuation pattern.
        for (int k = 2; k < length; ++k) {
            if (!isContinuation(p[i + static_cast<std::size_t>(k)])) {
                return false;
            }
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::size_t utf8CutLength(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) {
        return bytes.size();
    }
    // Back off over at most three continuation bytes to the lead of the last sequence; when that
    // sequence does not fit before the limit, cut before its lead.
    std::size_t lead = limit;
    // Reading `bytes[limit]` is within bounds because the text is longer than the limit. For the
    // bytes 61 C3 A9 and limit 2, A9 is a continuation, so this steps back to C3 at index 1.
    for (int back = 0; back < 3 && lead > 0 && isContinuation(static_cast<unsigned char>(bytes[lead]));
         ++back) {
        --lead;
    }
    // The byte after the cut does not continue a sequence, so the cut splits nothing.
    if (lead == limit) {
        return limit;
    }
    const int length = sequenceLength(static_cast<unsigned char>(bytes[lead]));
    // In the example above 1 + 2 exceeds 2, so the cut moves to 1. Stray continuation bytes with
    // no fitting lead are not a character to protect, and the cut stays at the limit.
    if (length > 1 && lead + static_cast<std::size_t>(length) > limit) {
        return lead;
    }
    return limit;
}

std::string toUpper(std::string_view text) {
    return mapCase(text, u_strToUpper);
}

std::string toLower(std::string_view text) {
    return mapCase(text, u_strToLower);
}

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    // Most texts are already in NFC; skip the copy then.
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status) && isValidUtf8(text)) {
        // Malformed text does not return here, even if its converted form is normalized: it goes
        // on, so that the result holds U+FFFD instead of the broken bytes.
        return std::string(text);
    }
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    return toUtf8(normalized);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // ASCII letters fold one to one, so two ASCII texts compare byte by byte; only text outside ASCII
    // can fold to another length ("ß" and "ss") and needs ICU.
    if (a.size() != b.size() && isAscii(a) && isAscii(b)) {
        return false;
    }
    if (a.size() == b.size()) {
        bool allAscii = true;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto ca = static_cast<unsigned char>(a[i]);
            const auto cb = static_cast<unsigned char>(b[i]);
            if (ca >= 0x80 || cb >= 0x80) {
                allAscii = false;
                break;
            }
            const auto la = static_cast<unsigned char>(ca >= 'A' && ca <= 'Z' ? ca + 32 : ca);
            const auto lb = static_cast<unsigned char>(cb >= 'A' && cb <= 'Z' ? cb + 32 : cb);
            // Two differing ASCII bytes settle the answer even if other characters follow:
            // everything before them was ASCII and equal, so the folded texts already differ at
            // this point.
            if (la != lb) {
                return false;
            }
        }
        if (allAscii) {
            return true;
        }
    }
    const icu::UnicodeString ua = icu::UnicodeString::fromUTF8(a);
    const icu::UnicodeString ub = icu::UnicodeString::fromUTF8(b);
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    return trim(text, [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; });
}

std::string_view trimBlanks(std::string_view text) {
    // Tab is a control character, not a space separator, so it is tested by itself.
    return trim(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

} // namespace quorvelin::text
