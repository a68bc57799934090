#include "Support/Base64.h"

#include <gtest/gtest.h>

namespace quorvelin::base64 {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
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
        bytes += static_cast<char>(i * 7 % 256);
        ASSERT_EQ(decode(encode(bytes)), bytes) << "length " << bytes.size();
    }
}

} // namespace
} // namespace quorvelin::base64
