#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

// Turns the raw bytes of a request or response body into text that can be shown, searched and
// matched, with a one-line note saying how when the bytes were not plain UTF-8. Holds no state.
class BodyDecoder {
public:
    struct Decoded {
        std::string text; // UTF-8; for a binary body, a hexadecimal preview
        std::optional<std::string> note;
        bool isBinary = false;
        bool operator==(const Decoded&) const = default;
    };

    // Thread-safe, never fails. `bytes` are raw body bytes; `contentType` is the Content-Type
    // header value, if any, consulted only when the bytes are not valid UTF-8.
    static Decoded decode(std::string_view bytes, const std::optional<std::string>& contentType);
    // The same, taking the bytes: valid UTF-8 becomes the text itself, without a copy.
    static Decoded decodeOwned(std::string bytes, const std::optional<std::string>& contentType);

private:
    // `bytes` are not valid UTF-8.
    static Decoded decodeInvalid(std::string_view bytes, const std::optional<std::string>& contentType);
    static bool looksBinary(std::string_view bytes);
    static std::string hexPreview(std::string_view bytes);
    static std::optional<std::string> charset(const std::optional<std::string>& contentType);
    // `text` is UTF-8.
    static bool hasControlCharacters(std::string_view text);
    // Consecutive pieces of at most `size` elements (the last possibly shorter); `size` must be > 0.
    static std::vector<std::vector<std::string>> chunked(const std::vector<std::string>& list,
                                                         std::size_t size);
};

} // namespace quorvelin
