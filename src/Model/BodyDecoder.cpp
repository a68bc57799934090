#include "Model/BodyDecoder.h"

#include "Support/Hex.h"
#include "Support/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace quorvelin {

namespace {

constexpr std::size_t kBinarySampleLength = 4096;
constexpr double kBinaryRatio = 0.01;
constexpr std::size_t kPreviewLength = 256;
constexpr std::size_t kPreviewLineLength = 16;

// Tried in this order when the bytes are not UTF-8 and no declared charset reads them. A constant
// table: initialised before any thread can ask for it.
constexpr std::array<std::string_view, 3> kFallbacks{"windows-1250", "windows-1252", "iso-8859-1"};

constexpr std::string_view kNotUtf8 = "not valid UTF-8 — decoded as ";
constexpr std::string_view kFallbackWarning = ", accented characters may be wrong";
constexpr std::string_view kReplaced = "not valid UTF-8 — undecodable bytes replaced";

// Sizes of the buffers one conversion works through: the UTF-8 output is appended chunk by chunk.
constexpr std::size_t kChunkLength = 16384;
constexpr std::size_t kPivotLength = 2048;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
// ICU converters keep conversion state, so every decoding opens its own.
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Null when no ICU converter goes by that name or alias (any letter case). ICU's ambiguous-alias
// warning still gives a usable converter.
Converter openConverter(const std::string& name) {
    // ICU would read a name only up to an embedded NUL, and would open its default for no name.
    if (name.empty() || name.find('\0') != std::string::npos) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

enum class OnInvalid { stop, replace };

// The bytes read in `source`'s encoding, as UTF-8. With `stop`, absent at the first illegal, unmapped
// or truncated sequence; with `replace`, each such sequence becomes the source's substitute.
std::optional<std::string> toUtf8(UConverter* source, std::string_view bytes, OnInvalid onInvalid) {
    UErrorCode status = U_ZERO_ERROR;
    Converter target(ucnv_open("UTF-8", &status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // A lone surrogate from a UTF-16 or UTF-32 source has no UTF-8 form: that is a failed reading too.
    ucnv_setFromUCallBack(target.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (onInvalid == OnInvalid::stop) {
        ucnv_setToUCallBack(source, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4 + 16);
    std::array<char, kChunkLength> chunk;
    std::array<UChar, kPivotLength> pivot;
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    const char* in = bytes.data();
    const char* const inEnd = bytes.data() + bytes.size();
    bool reset = true;
    for (;;) {
        char* written = chunk.data();
        // The whole input is given at once, so every call flushes; after a full chunk the next call
        // carries on from the converters' and the pivot's state.
        ucnv_convertEx(target.get(), source, &written, chunk.data() + chunk.size(), &in, inEnd, pivot.data(),
                       &pivotSource, &pivotTarget, pivot.data() + pivot.size(), reset, true, &status);
        out.append(chunk.data(), static_cast<std::size_t>(written - chunk.data()));
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            reset = false;
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        return out;
    }
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        const char c = text[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != lowerPrefix[i]) {
            return false;
        }
    }
    return true;
}

// "utf-8" in any ASCII letter case; other spellings of it are left to ICU.
bool isUtf8Name(std::string_view name) {
    return name.size() == 5 && startsWithIgnoringAsciiCase(name, "utf-8");
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// Trims double quotes, single quotes and blanks from both ends, in any mix.
std::string_view trimQuotesAndBlanks(std::string_view text) {
    for (;;) {
        std::string_view trimmed = text::trimBlanks(text);
        while (!trimmed.empty() && isQuote(trimmed.front())) {
            trimmed.remove_prefix(1);
        }
        while (!trimmed.empty() && isQuote(trimmed.back())) {
            trimmed.remove_suffix(1);
        }
        if (trimmed.size() == text.size()) {
            return trimmed;
        }
        text = trimmed;
    }
}

std::string concat(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string out;
    out.reserve(a.size() + b.size() + c.size());
    out.append(a).append(b).append(c);
    return out;
}

// Whether any of the eight bytes at `p` is below 0x20, 0x7F or 0xC2 (the lead of U+0080 to U+00BF):
// only such bytes can start a control character. Exact, by the usual word-at-a-time byte tests.
bool mayStartControl(const unsigned char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const auto hasZeroByte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    const bool below20 = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
    return below20 || hasZeroByte(word ^ (kOnes * 0x7F)) || hasZeroByte(word ^ (kOnes * 0xC2));
}

} // namespace

BodyDecoder::Decoded BodyDecoder::decode(std::string_view bytes,
                                         const std::optional<std::string>& contentType) {
    if (bytes.empty()) {
        return {};
    }
    if (text::isValidUtf8(bytes)) {
        return {std::string(bytes), std::nullopt, false};
    }
    return decodeInvalid(bytes, contentType);
}

BodyDecoder::Decoded BodyDecoder::decodeOwned(std::string bytes,
                                              const std::optional<std::string>& contentType) {
    if (text::isValidUtf8(bytes)) {
        return {std::move(bytes), std::nullopt, false};
    }
    return decodeInvalid(bytes, contentType);
}

BodyDecoder::Decoded BodyDecoder::decodeInvalid(std::string_view bytes,
                                                const std::optional<std::string>& contentType) {
    if (looksBinary(bytes)) {
        const std::size_t shown = std::min(bytes.size(), kPreviewLength);
        std::string note = "binary — " + std::to_string(bytes.size()) + " bytes, showing first " +
                           std::to_string(shown) + " as hex";
        return {hexPreview(bytes), std::move(note), true};
    }
    if (const std::optional<std::string> name = charset(contentType); name && !isUtf8Name(*name)) {
        if (const Converter converter = openConverter(*name)) {
            if (std::optional<std::string> decoded = toUtf8(converter.get(), bytes, OnInvalid::stop)) {
                return {std::move(*decoded), concat(kNotUtf8, *name), false};
            }
        }
    }
    for (const std::string_view fallback : kFallbacks) {
        const Converter converter = openConverter(std::string(fallback));
        if (!converter) {
            continue;
        }
        std::optional<std::string> decoded = toUtf8(converter.get(), bytes, OnInvalid::stop);
        if (decoded && !hasControlCharacters(*decoded)) {
            return {std::move(*decoded), concat(kNotUtf8, fallback, kFallbackWarning), false};
        }
    }
    // ICU's UTF-8 reading puts one U+FFFD in place of each maximal ill-formed subpart.
    const Converter utf8 = openConverter("UTF-8");
    std::optional<std::string> replaced = utf8 ? toUtf8(utf8.get(), bytes, OnInvalid::replace) : std::nullopt;
    // Only a failed allocation inside ICU leaves nothing to show.
    return {std::move(replaced).value_or(std::string()), std::string(kReplaced), false};
}

bool BodyDecoder::looksBinary(std::string_view bytes) {
    const std::string_view sample = bytes.substr(0, kBinarySampleLength);
    if (sample.empty()) {
        return false;
    }
    std::size_t count = 0;
    for (const char c : sample) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab, line feed, vertical tab, form feed and carriage return (9 to 13) are text.
        if (byte <= 8 || (byte >= 14 && byte <= 31)) {
            ++count;
        }
    }
    return static_cast<double>(count) / static_cast<double>(sample.size()) > kBinaryRatio;
}

std::string BodyDecoder::hexPreview(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, kPreviewLength);
    std::vector<std::string> values;
    values.reserve(head.size());
    for (const char c : head) {
        std::string value;
        appendHexByte(value, static_cast<unsigned char>(c), HexCase::lower);
        values.push_back(std::move(value));
    }
    std::string out;
    out.reserve(head.size() * 3);
    for (const std::vector<std::string>& line : chunked(values, kPreviewLineLength)) {
        if (!out.empty()) {
            out += '\n';
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) {
                out += ' ';
            }
            out += line[i];
        }
    }
    return out;
}

std::optional<std::string> BodyDecoder::charset(const std::optional<std::string>& contentType) {
    if (!contentType) {
        return std::nullopt;
    }
    constexpr std::string_view kPrefix = "charset=";
    std::string_view rest = *contentType;
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view piece = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const std::string_view trimmed = text::trimBlanks(piece);
        // Nothing but ASCII lower-cases to "charset=", so comparing ASCII letters is enough.
        if (startsWithIgnoringAsciiCase(trimmed, kPrefix)) {
            return std::string(trimQuotesAndBlanks(trimmed.substr(kPrefix.size())));
        }
    }
    return std::nullopt;
}

bool BodyDecoder::hasControlCharacters(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n && !mayStartControl(p + i)) {
            i += 8;
        }
        const std::size_t end = std::min(n, i + 8);
        for (; i < end; ++i) {
            const unsigned char byte = p[i];
            if (byte < 0x20) {
                if (byte != '\t' && byte != '\n' && byte != '\r') {
                    return true;
                }
            } else if (byte == 0x7F) {
                return true;
            } else if (byte == 0xC2 && i + 1 < n && p[i + 1] >= 0x80 && p[i + 1] <= 0x9F) {
                // U+0080 to U+009F (the C1 controls) are C2 80 to C2 9F.
                return true;
            }
        }
    }
    return false;
}

std::vector<std::vector<std::string>> BodyDecoder::chunked(const std::vector<std::string>& list,
                                                           std::size_t size) {
    std::vector<std::vector<std::string>> pieces;
    if (size == 0) {
        return pieces;
    }
    for (std::size_t start = 0; start < list.size(); start += size) {
        const std::size_t end = std::min(start + size, list.size());
        pieces.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(start),
                            list.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return pieces;
}

} // namespace quorvelin
