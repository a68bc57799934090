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
    iterator->setText(utext, status);
    utext_close(utext);
    return U_SUCCESS(status) ? iterator.get() : nullptr;
}

} // namespace

void append(std::u16string& out, std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    out.reserve(out.size() + size);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(char16_t(lead));
            ++i;
            continue;
        }
        int trail = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            point = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            point = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        bool valid = true;
        for (int k = 0; k < trail; ++k, ++next) {
            if (next >= size || bytes[next] < low || bytes[next] > high) {
                valid = false;
                break;
            }
            point = (point << 6) | (bytes[next] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        // An invalid sequence is replaced as a whole up to the first byte that does not fit it.
        if (!valid) {
            out.push_back(kReplacement);
        } else if (point < 0x10000) {
            out.push_back(char16_t(point));
        } else {
            point -= 0x10000;
            out.push_back(char16_t(0xD800 + (point >> 10)));
            out.push_back(char16_t(0xDC00 + (point & 0x3FF)));
        }
        i = next;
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
        if (point < 0x80) {
            out.push_back(char(point));
            continue;
        }
        if (point >= 0xD800 && point <= 0xDFFF) {
            const bool paired =
                point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            point =
                paired ? 0x10000 + ((point - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00) : kReplacement;
        }
        if (point < 0x800) {
            out.push_back(char(0xC0 | (point >> 6)));
        } else {
            if (point < 0x10000) {
                out.push_back(char(0xE0 | (point >> 12)));
            } else {
                out.push_back(char(0xF0 | (point >> 18)));
                out.push_back(char(0x80 | ((point >> 12) & 0x3F)));
            }
            out.push_back(char(0x80 | ((point >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (point & 0x3F)));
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
    for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        ++count;
    }
    return count;
}

std::size_t graphemePrefixLength(std::u16string_view text, std::size_t count) {
    if (count >= text.size()) {
        return text.size();
    }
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
