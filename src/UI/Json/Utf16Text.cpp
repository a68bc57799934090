/*
 * Converts between UTF-8 and UTF-16 and measures UTF-16 text in user-perceived characters.
 * Malformed input does not fail a conversion: bad bytes and unpaired surrogates become U+FFFD.
 * utf8SequenceLength() is the one place that judges UTF-8, and append() decodes what it accepts.
 * The two grapheme functions answer plain ASCII directly, turn to a per-thread ICU iterator for
 * other text, and fall back to counting code units when ICU gives none.
 */
#include "UI/Json/Utf16Text.h"

#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quorvelin::utf16 {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// ASCII without a carriage return: one cluster per code unit (only CR LF joins two ASCII units).
bool isSimple(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80 && unit != u'\r'; });
}

// One iterator per thread: making one costs far more than walking a short text.
icu::BreakIterator* characters(std::u16string_view text) {
    // The lambda runs once per thread. If ICU cannot make an iterator, the null stays for the life
    // of the thread.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!iterator) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    // ICU keeps a shallow clone of the UText, so the wrapper can be closed next, but the
    // characters are not copied: `text` must stay alive while the iterator is in use. Another call
    // on the same thread redirects the same iterator.
    iterator->setText(utext, status);
    utext_close(utext);
    return U_SUCCESS(status) ? iterator.get() : nullptr;
}

} // namespace

// `bytes` must not be empty, since the lead is read unchecked. `invalid` is written only when the
// result is 0 and then tells how many bytes one replacement covers: E2 82 41 gives 2, and the 41
// is read afresh.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t* invalid) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char lead = data[0];
    if (lead < 0x80) {
        return 1;
    }
    int trail = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        // The narrowed range for the first trail byte rules out overlong forms (after E0 and F0),
        // surrogates (after ED) and points above U+10FFFF (after F4).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        *invalid = 1;
        return 0;
    }
    std::size_t at = 1;
    for (int k = 0; k < trail; ++k, ++at) {
        if (at >= bytes.size() || data[at] < low || data[at] > high) {
            *invalid = at;
            return 0;
        }
        // Only the first trail byte has a special range; later ones may be anything from 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    return at;
}

// Does not check the point: callers replace surrogates beforehand. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(char(point));
    } else if (point < 0x800) {
        out.push_back(char(0xC0 | (point >> 6)));
        out.push_back(char(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(char(0xE0 | (point >> 12)));
        out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(char(0x80 | (point & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (point >> 18)));
        out.push_back(char(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(char(0x80 | (point & 0x3F)));
    }
}

void append(std::u16string& out, std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    // Enough for the whole text, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(out.size() + utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (bytes[i] < 0x80) {
            out.push_back(char16_t(bytes[i]));
            ++i;
            continue;
        }
        std::size_t invalid = 0;
        const std::size_t length = utf8SequenceLength(utf8.substr(i), &invalid);
        if (length == 0) {
            out.push_back(kReplacement);
            i += invalid;
            continue;
        }
        char32_t point = bytes[i] & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < length; ++k) {
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        if (point < 0x10000) {
            out.push_back(char16_t(point));
        } else {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            point -= 0x10000;
            out.push_back(char16_t(0xD800 + (point >> 10)));
            out.push_back(char16_t(0xDC00 + (point & 0x3FF)));
        }
        i += length;
    }
}

std::u16string fromUtf8(std::string_view utf8) {
    std::u16string out;
    append(out, utf8);
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        if (point >= 0xD800 && point <= 0xDFFF) {
            const bool paired =
                point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            // The ++i consumes the low half, so the loop does not see it again as a lone
            // surrogate.
            point =
                paired ? 0x10000 + ((point - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00) : kReplacement;
        }
        appendUtf8(out, point);
    }
    return out;
}

std::size_t graphemeCount(std::u16string_view text) {
    if (isSimple(text)) {
        return text.size();
    }
    icu::BreakIterator* iterator = characters(text);
    if (iterator == nullptr) {
        return text.size();
    }
    std::size_t count = 0;
    // The iterator starts at boundary 0, so each next() closes one cluster: "e" with a combining
    // accent has its next boundary at 2 and counts as 1.
    for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        ++count;
    }
    return count;
}

std::size_t graphemePrefixLength(std::u16string_view text, std::size_t count) {
    // A cluster has at least one unit, so this many clusters cover the whole text.
    if (count >= text.size()) {
        return text.size();
    }
    // One unit more than asked for is tested, because a combining mark right after the prefix
    // would belong to its last cluster.
    if (isSimple(text.substr(0, count + 1))) {
        return count;
    }
    icu::BreakIterator* iterator = characters(text);
    if (iterator == nullptr) {
        return count;
    }
    std::size_t taken = 0;
    int32_t at = 0;
    while (taken < count) {
        const int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE) {
            return text.size();
        }
        at = next;
        ++taken;
    }
    return static_cast<std::size_t>(at);
}

} // namespace quorvelin::utf16
