#pragma once

#include <cstddef>
#include <string>

namespace quorvelin::bench {

// A JSON body of about `size` bytes shaped like an API response: an array of records with nested
// objects, arrays, strings with escapes and non-ASCII text, numbers and literals.
inline std::string apiBody(std::size_t size) {
    std::string body = "{\"data\":[";
    for (int i = 0; body.size() < size; ++i) {
        if (i > 0) {
            body += ',';
        }
        const std::string n = std::to_string(i);
        body += "{\"id\":" + n + ",\"name\":\"Caf\xC3\xA9 n\xC2\xB0" + n + "\",\"price\":" + n +
                ".25e-1,\"active\":true,\"parent\":null,"
                "\"tags\":[\"alpha\",\"b\\u00e9ta\",\"line\\nbreak\"],"
                "\"owner\":{\"email\":\"user" +
                n + "@example.com\",\"score\":-" + n + ",\"flags\":[1,2,3]}}";
    }
    return body + "],\"total\":12345}";
}

} // namespace quorvelin::bench
