/*
 * Checks the strict URL splitter, the percent-decoder and the lenient encoder with tables of
 * inputs and expected results. The splitter cuts a reference into parts without changing any of
 * them, and refuses text with a character or escape that the grammar forbids. Decoding is a
 * separate step on a string, and refuses results that are not UTF-8. The lenient encoder takes
 * text that the splitter would refuse and escapes it, but still gives nothing for a broken scheme,
 * host or port.
 */
#include "Model/Url.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using std::nullopt;

TEST(Url, SplitsComponents) {
    struct Case {
        std::string text;
        // The rows fill this by position: scheme, authority, user info, host, port, path, query,
        // fragment.
        UrlParts parts;
    };
    // The first "?" before any "#" opens the query and the first "#" opens the fragment, so
    // "?a=1?b=/c#f?/g" gives "a=1?b=/c" and "f?/g". Colons inside brackets belong to the host:
    // "[::1]:8080" splits into "[::1]" and "8080". A colon after a slash does not end a scheme, so
    // "../a/b:c" is all path.
    const std::vector<Case> cases = {
        {"https://user:pw@example.com:8443/a/b?x=1&y=2#frag",
         {"https", "user:pw@example.com:8443", "user:pw", "example.com", "8443", "/a/b", "x=1&y=2", "frag"}},
        {"https://h", {"https", "h", nullopt, "h", "", "", nullopt, nullopt}},
        {"https://h/x?", {"https", "h", nullopt, "h", "", "/x", "", nullopt}},
        {"https://h?page=2", {"https", "h", nullopt, "h", "", "", "page=2", nullopt}},
        {"https://h/a%20b?q=%41#", {"https", "h", nullopt, "h", "", "/a%20b", "q=%41", ""}},
        {"https://h/p?a=1?b=/c#f?/g", {"https", "h", nullopt, "h", "", "/p", "a=1?b=/c", "f?/g"}},
        {"HTTP://H:/", {"HTTP", "H:", nullopt, "H", "", "/", nullopt, nullopt}},
        {"http://[::1]:8080/p", {"http", "[::1]:8080", nullopt, "[::1]", "8080", "/p", nullopt, nullopt}},
        {"http://[2001:db8::7]/",
         {"http", "[2001:db8::7]", nullopt, "[2001:db8::7]", "", "/", nullopt, nullopt}},
        {"http://[::ffff:192.0.2.1]/",
         {"http", "[::ffff:192.0.2.1]", nullopt, "[::ffff:192.0.2.1]", "", "/", nullopt, nullopt}},
        {"http://[1:2:3:4:5:6:7:8]/",
         {"http", "[1:2:3:4:5:6:7:8]", nullopt, "[1:2:3:4:5:6:7:8]", "", "/", nullopt, nullopt}},
        {"http://[v1.fe80::a+en1]",
         {"http", "[v1.fe80::a+en1]", nullopt, "[v1.fe80::a+en1]", "", "", nullopt, nullopt}},
        {"http://192.0.2.16:80/",
         {"http", "192.0.2.16:80", nullopt, "192.0.2.16", "80", "/", nullopt, nullopt}},
        {"file:///etc/hosts", {"file", "", nullopt, "", "", "/etc/hosts", nullopt, nullopt}},
        {"mailto:John.Doe@example.com",
         {"mailto", nullopt, nullopt, "", "", "John.Doe@example.com", nullopt, nullopt}},
        {"urn:ietf:rfc:3986", {"urn", nullopt, nullopt, "", "", "ietf:rfc:3986", nullopt, nullopt}},
        {"//h/p", {nullopt, "h", nullopt, "h", "", "/p", nullopt, nullopt}},
        {"/api/users/42?page=2", {nullopt, nullopt, nullopt, "", "", "/api/users/42", "page=2", nullopt}},
        {"../a/b:c?d", {nullopt, nullopt, nullopt, "", "", "../a/b:c", "d", nullopt}},
        {"?page=2", {nullopt, nullopt, nullopt, "", "", "", "page=2", nullopt}},
        {"#s", {nullopt, nullopt, nullopt, "", "", "", nullopt, "s"}},
        {"", {nullopt, nullopt, nullopt, "", "", "", nullopt, nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<UrlParts> parts = splitUrl(c.text);
        // The checks below dereference the optional, so a refused text has to end the test here;
        // the remaining rows are then not run.
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->scheme, c.parts.scheme);
        EXPECT_EQ(parts->authority, c.parts.authority);
        EXPECT_EQ(parts->userInfo, c.parts.userInfo);
        EXPECT_EQ(parts->host, c.parts.host);
        EXPECT_EQ(parts->port, c.parts.port);
        EXPECT_EQ(parts->path, c.parts.path);
        EXPECT_EQ(parts->query, c.parts.query);
        EXPECT_EQ(parts->fragment, c.parts.fragment);
    }
}

// Every reference of RFC 3986's resolution examples, plus the odd corners of its grammar.
TEST(Url, AcceptsEveryRfc3986Reference) {
    const char* references[] = {
        "http://a/b/c/d;p?q",
        "g:h",
        "g",
        "./g",
        "g/",
        "/g",
        "//g",
        "?y",
        "g?y",
        "#s",
        "g#s",
        "g?y#s",
        ";x",
        "g;x",
        "g;x?y#s",
        "",
        ".",
        "./",
        "..",
        "../",
        "../g",
        "../..",
        "../../",
        "../../g",
        "../../../g",
        "/./g",
        "/../g",
        "g.",
        ".g",
        "g..",
        "..g",
        "./../g",
        "./g/.",
        "g/./h",
        "g/../h",
        "g;x=1/./y",
        "g;x=1/../y",
        "g?y/./x",
        "g?y/../x",
        "g#s/./x",
        "g#s/../x",
        "http:g",
        // sub-delims, ":" and "@" in every component that takes them
        "https://u:p@h/!$&'()*+,;=:@?!$&'()*+,;=:@/?#!$&'()*+,;=:@/?",
        "https://h/~-._%7e%7E",
        "http://[::]/",
        "http://[::1.2.3.4]/",
        "http://[1::]/",
        "http://[V7.a:b]/",
        "//",
        "///",
        "s+v-w.x:",
        "https://h:65536/",
        "https://host.example.com:/x",
    };
    for (const char* reference : references) {
        SCOPED_TRACE(reference);
        // Only acceptance is checked here; where the cuts fall is the business of
        // SplitsComponents.
        EXPECT_TRUE(splitUrl(reference).has_value());
    }
}

// One bad character or escape makes the whole reference fail; no partial result is returned.
TEST(Url, RejectsInvalidReferences) {
    const std::vector<std::string> invalid = {
        "https://h/a b",
        " https://h/",
        "https://h/a\tb",
        "https://h/a\nb",
        std::string("https://h/a\0b", 13),
        "https://h/a\x7f",
        "https://h/caf\xC3\xA9",
        "https://h\xC3\xA9/",
        "https://h/a%zz",
        "https://h/a%2",
        "https://h/a%",
        "https://h/?q=%G0",
        "https://h/#%",
        "1http://h/",
        "ht_tp://h/",
        ":foo",
        "%3A:x",
        "http://h:8x/",
        "http://h:80:90/",
        "http://a@b@c/",
        "http://u ser@h/",
        "http://h%zz/",
        "http://[::1/",
        "http://[::1]x/",
        "http://[]/",
        "http://[1:2:3]/",
        "http://[1::2::3]/",
        "http://[:::]/",
        "http://[12345::]/",
        "http://[::1.2.3.256]/",
        "http://[::01.2.3.4]/",
        "http://[1.2.3.4::]/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://[1:2:3:4:5:6:7::8]/",
        "http://[v.x]/",
        "http://[vG.x]/",
        "http://a[1]/",
        "https://h/a#b#c",
        "https://h/a<b>",
        "https://h/{x}",
        "https://h/a|b",
        "https://h/a\\b",
        "https://h/a\"b",
        "https://h/a^b",
        "https://h/a`b",
        "https://h/?a[]=1",
    };
    for (const std::string& text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(splitUrl(text), nullopt);
    }
}

// The decoded bytes must form valid UTF-8, whether they came from escapes or stood in the text:
// "%C3" is a cut-off sequence, "%C0%AF" an overlong one, and a raw "\xFF" fails too. "+" stays a
// plus sign. Since "%2F" turns into "/", a URL has to be split before its parts are decoded, or
// the new slash would count as a separator.
TEST(Url, PercentDecodes) {
    struct Case {
        std::string text;
        // nullopt means refused, which differs from the empty string that "" decodes to.
        std::optional<std::string> decoded;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"/a%20b", "/a b"},
        {"a+b", "a+b"},
        {"%41%42c", "ABc"},
        {"caf%c3%a9", "caf\xC3\xA9"},
        {"%2F%3F%25", "/?%"},
        {"%00", std::string(1, '\0')},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"%FF", nullopt},
        {"/a%FFb", nullopt},
        {"%C3", nullopt},
        {"%C0%AF", nullopt},
        {"%zz", nullopt},
        {"%4", nullopt},
        {"%", nullopt},
        {"\xFF", nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentDecode(c.text), c.decoded);
    }
}

// Each component is escaped by itself, so the separators between them survive. A "%" that starts
// no valid escape is itself escaped, giving "/%25zz" for "/%zz". The port loses its leading zero
// ("080" becomes "80"), and a host outside ASCII turns into its "xn--" form.
TEST(Url, EncodesLenientlyComponentByComponent) {
    struct Case {
        std::string text;
        // scheme://host:port + path ? query # fragment of the result, "-" for absent parts.
        std::optional<std::string> encoded;
    };
    // Joins the parts into one line so that a row can be compared, and printed on failure, as a
    // single string. The path has no "-" form because it is a plain string, not an optional.
    const auto show = [](const LenientUrl& url) {
        const auto part = [](const std::optional<std::string>& value) { return value.value_or("-"); };
        return part(url.scheme) + " " + part(url.host) + " " + part(url.port) + " " + url.path + " " +
               part(url.query) + " " + part(url.fragment);
    };
    const std::vector<Case> cases = {
        {"https://h/a/b?c=d#e", "https h - /a/b c=d e"},
        {"https://h/a b/{c}?q=x y#f g", "https h - /a%20b/%7Bc%7D q=x%20y f%20g"},
        {"http://h:080/%zz", "http h 80 /%25zz - -"},
        {"http://h:8080/ok", "http h 8080 /ok - -"},
        {"http://b\u00FCcher.example/", "http xn--bcher-kva.example - / - -"},
        {"http://[fe80::1%eth0]/x y", "http [fe80::1%25eth0] - /x%20y - -"},
        {"http://h:8x/", nullopt},
        {"1http://h/", nullopt},
        {"http://exa mple/", nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = encodeUrlLeniently(c.text);
        // A refused URL must not reach show, which would dereference an empty optional. Wrapping
        // the shown text in an optional lets refusal and success be compared with the same column.
        EXPECT_EQ(url ? std::optional(show(*url)) : nullopt, c.encoded);
    }
}

} // namespace
} // namespace quorvelin
