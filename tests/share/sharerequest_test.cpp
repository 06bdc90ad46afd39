// The request rules of the local share, without a server: routing, ranges,
// cookies, the form's body and the headers that name the file.
#include "share/sharerequest.h"

#include <gtest/gtest.h>

using namespace sharerequest;

namespace {

// The token every route row is checked against: 32 lower-case hex characters, so the rows below
// can change one character, its case, or its length by one and expect NotFound.
const QByteArray kToken = "0123456789abcdef0123456789abcdef";

// One row of the routing table: a request method, the raw request path, the file's name as bytes,
// and the Route that route() must return for them.
struct RouteCase {
    const char* method;
    const char* path;
    const char* name; // UTF-8
    Route expected;
};

class RouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, OnlyTheFilesOwnPathReachesIt)
{
    const RouteCase& c = GetParam();
    // Every row uses the same token, so only the method, path and name vary. The method and path
    // are streamed so that a failure shows which row broke.
    EXPECT_EQ(route(c.method, c.path, kToken, c.name), c.expected) << c.method << " " << c.path;
}

// The rows fix the order of checks. A path that does not name the file gives NotFound whatever the
// method, as the PUT with a wrong token shows. On the file's own path, GET and HEAD give File,
// POST gives Password, and any other method gives MethodNotAllowed, including a lower-case "get".
// Names are compared after percent-decoding, with hex digits of either case. An encoded slash,
// "..", a NUL, a broken escape, or a plus, which is not read as a space, never reaches the file.
INSTANTIATE_TEST_SUITE_P(
    Paths, RouteTest,
    ::testing::Values(
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::File},
        RouteCase{"HEAD", "/s/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::File},
        RouteCase{"POST", "/s/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::Password},
        RouteCase{"PUT", "/s/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::MethodNotAllowed},
        RouteCase{"DELETE", "/s/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::MethodNotAllowed},
        RouteCase{"get", "/s/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::MethodNotAllowed},
        // Another way to write the same name is the same file.
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/talk%2Epdf", "talk.pdf", Route::File},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/%E6%8A%A5%E5%91%8A%20v2.pdf", "报告 v2.pdf", Route::File},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/%e6%8a%a5%e5%91%8a%20v2.pdf", "报告 v2.pdf", Route::File},
        // A wrong token, however close, and no token.
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdee/talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789ABCDEF0123456789ABCDEF/talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcde/talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef0/talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s//talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"PUT", "/s/0123456789abcdef0123456789abcdee/talk.pdf", "talk.pdf", Route::NotFound},
        // No listing, nothing beside the file.
        RouteCase{"GET", "/", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/other.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/S/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "s/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/talk.pdf/", "talk.pdf", Route::NotFound},
        // Tricks with the path.
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/../talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/..", "..", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/%2E%2E", "..", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef//talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "//s/0123456789abcdef0123456789abcdef/talk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/a%2Fb", "a/b", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/a%2fb", "a/b", Route::NotFound},
        // A backslash is an ordinary character of a Linux file name.
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/a%5Cb", "a\\b", Route::File},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/a%5Cb", "b", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef%2Ftalk.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/talk.pdf%00", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/talk.pdf%", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/talk.pdf%2", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/talk%zz.pdf", "talk.pdf", Route::NotFound},
        RouteCase{"GET", "/s/0123456789abcdef0123456789abcdef/talk+pdf", "talk pdf", Route::NotFound}));

// An empty token against an empty token segment, and an empty name against a trailing slash, both
// give NotFound. Emptiness on both sides never counts as a match.
TEST(RouteTest, NoTokenOrNoNameMatchesNothing)
{
    EXPECT_EQ(route("GET", "/s//talk.pdf", "", "talk.pdf"), Route::NotFound);
    EXPECT_EQ(route("GET", "/s/0123456789abcdef0123456789abcdef/", kToken, ""), Route::NotFound);
}

// Round trip through filePath() and route(). The names cover spaces, non-ASCII text, '%', '&',
// '?', '#', '+', '=', ';', a name made only of dots, and a character outside the BMP. Each path
// must route back to File. Its last segment may hold only letters, digits, "-._~" and percent
// escapes, so no part of it can be read as a query, a fragment or a separator.
TEST(FilePathTest, TheAddressesPathLeadsBackToTheFile)
{
    for (const QString& name : {QStringLiteral("talk.pdf"), QStringLiteral("报告 v2 (final).pptx"),
                                QStringLiteral("100% & more?#.txt"), QStringLiteral("a+b=c;d.txt"),
                                QStringLiteral("..."), QStringLiteral("😀")}) {
        const QByteArray path = filePath(kToken, name);
        // The name is passed as UTF-8 bytes, the same form the route rows use.
        EXPECT_EQ(route("GET", path, kToken, name.toUtf8()), Route::File) << path.constData();
        // The encoded name is everything after the last slash. This holds only because filePath()
        // must escape any slash inside the name.
        const QByteArray encoded = path.sliced(path.lastIndexOf('/') + 1);
        // The byte is cast to unsigned char so that bytes above 127, which come from UTF-8 names,
        // do not reach std::isalnum as negative values.
        for (const char c : encoded)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || QByteArray("%-._~").contains(c)) << encoded.constData();
    }
}

// One Range header case: the raw header, the file size, the expected kind, and the expected first
// and last byte. Both offsets are inclusive, so "bytes=0-99" gives 0 and 99.
struct RangeCase {
    const char* header;
    qint64 size;
    Range::Kind kind;
    qint64 first;
    qint64 last;
};

class RangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, OneRangeIsAnsweredAndTheRestIsTheWholeFile)
{
    const RangeCase& c = GetParam();
    // range() needs the size because suffix ranges and open ends are resolved against it.
    const Range r = range(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // Whole and Unsatisfiable results carry no offsets worth comparing, so their rows put zeros
    // there.
    if (c.kind == Range::Partial) {
        EXPECT_EQ(r.first, c.first) << c.header;
        EXPECT_EQ(r.last, c.last) << c.header;
    }
}

// With a 1000-byte file, "bytes=-100" is a suffix: first = 1000 - 100 = 900 and last = 999. A
// suffix longer than the file clamps to 0-999. A last byte past the end clamps too, so 990-5000
// gives 990-999, and so does a last byte too large for 64 bits. The unit is case-insensitive and
// spaces are allowed. A first byte at or past the size, or the empty suffix "-0", is
// Unsatisfiable.
INSTANTIATE_TEST_SUITE_P(
    Headers, RangeTest,
    ::testing::Values(RangeCase{"", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=0-99", 1000, Range::Partial, 0, 99},
                      RangeCase{"bytes=100-", 1000, Range::Partial, 100, 999},
                      RangeCase{"bytes=-100", 1000, Range::Partial, 900, 999},
                      RangeCase{"bytes=-5000", 1000, Range::Partial, 0, 999},
                      RangeCase{"bytes=990-5000", 1000, Range::Partial, 990, 999},
                      RangeCase{"bytes=999-999", 1000, Range::Partial, 999, 999},
                      RangeCase{"bytes=0-0", 1, Range::Partial, 0, 0},
                      RangeCase{"Bytes = 5 - 9 ", 1000, Range::Partial, 5, 9},
                      RangeCase{"bytes=0-99999999999999999999999", 1000, Range::Partial, 0, 999},
                      // Outside the file.
                      RangeCase{"bytes=1000-", 1000, Range::Unsatisfiable, 0, 0},
                      RangeCase{"bytes=1000-2000", 1000, Range::Unsatisfiable, 0, 0},
                      RangeCase{"bytes=-0", 1000, Range::Unsatisfiable, 0, 0},
                      RangeCase{"bytes=99999999999999999999999-", 1000, Range::Unsatisfiable, 0, 0},
                      // Several ranges, another unit, nonsense: the whole file.
                      RangeCase{"bytes=0-1,5-9", 1000, Range::Whole, 0, 0},
                      RangeCase{"items=0-1", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=9-5", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=-", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=a-b", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=+1-2", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=1--2", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=0x10-", 1000, Range::Whole, 0, 0},
                      RangeCase{"bytes=--1", 1000, Range::Whole, 0, 0}));

TEST(RangeTest, ContentRangeNamesThePartOrTheSize)
{
    EXPECT_EQ(contentRange(range("bytes=-100", 1000), 1000), "bytes 900-999/1000");
    EXPECT_EQ(contentRange(range("bytes=2000-", 1000), 1000), "bytes */1000");
}

// One If-Range value, and whether ifRangeHolds() should keep the requested range for the file's
// tag.
struct IfRangeCase {
    const char* ifRange;
    bool holds;
};

class IfRangeTest : public ::testing::TestWithParam<IfRangeCase> {};

TEST_P(IfRangeTest, OnlyTheFilesOwnStrongTagKeepsTheRange)
{
    // The file's tag is a quoted strong entity tag. Only a byte-for-byte equal strong tag keeps
    // the range, and surrounding spaces are allowed.
    EXPECT_EQ(ifRangeHolds(GetParam().ifRange, "\"5f0c1d2e\""), GetParam().holds) << GetParam().ifRange;
}

INSTANTIATE_TEST_SUITE_P(
    Validators, IfRangeTest,
    ::testing::Values(IfRangeCase{"\"5f0c1d2e\"", true}, IfRangeCase{" \"5f0c1d2e\" ", true},
                      // Another file's tag, or the file's as a weak one.
                      IfRangeCase{"\"5f0c1d2f\"", false}, IfRangeCase{"W/\"5f0c1d2e\"", false},
                      IfRangeCase{"\"5F0C1D2E\"", false}, IfRangeCase{"5f0c1d2e", false},
                      IfRangeCase{"\"5f0c1d2e", false}, IfRangeCase{"\"5f0c1d2e\"x", false},
                      // A date: the share sends no Last-Modified, so none is the file's.
                      IfRangeCase{"Tue, 01 Dec 2026 09:00:00 GMT", false}, IfRangeCase{"", false},
                      IfRangeCase{"\"\"", false}));

// When the file's own tag is empty, a lone quote, or unquoted, nothing holds, not even an
// identical value. A tag can only match if it is a well-formed quoted one.
TEST(IfRangeTest, NoTagOfTheFileKeepsNothing)
{
    EXPECT_FALSE(ifRangeHolds("", ""));
    EXPECT_FALSE(ifRangeHolds("\"", "\""));
    EXPECT_FALSE(ifRangeHolds("abc", "abc"));
}

// A Cookie header, and the value cookie() must return for the name "session"; the value is empty
// when that cookie is absent.
struct CookieCase {
    const char* header;
    const char* value;
};

class CookieTest : public ::testing::TestWithParam<CookieCase> {};

TEST_P(CookieTest, TheNamedCookieIsFound)
{
    EXPECT_EQ(cookie(GetParam().header, "session"), QByteArray(GetParam().value)) << GetParam().header;
}

// cookie() splits on ';' and trims spaces around both name and value. It strips surrounding double
// quotes and matches the name exactly, not as a prefix, a suffix, or text inside another cookie's
// value. It returns the first of repeated names. A bare name with no '=' yields an empty value.
INSTANTIATE_TEST_SUITE_P(Headers, CookieTest,
                         ::testing::Values(CookieCase{"session=abc", "abc"}, CookieCase{"a=1; session=abc; b=2", "abc"},
                                           CookieCase{"a=1;session=abc", "abc"}, CookieCase{" session = abc ", "abc"},
                                           CookieCase{"session=\"abc\"", "abc"}, CookieCase{"xsession=abc", ""},
                                           CookieCase{"sessionx=abc", ""}, CookieCase{"session", ""},
                                           CookieCase{"a=session=abc", ""}, CookieCase{"", ""}, CookieCase{";;;", ""},
                                           CookieCase{"session=abc; session=def", "abc"}));

// formField() decodes a form body. A plus becomes a space and percent escapes become raw bytes, so
// the first body gives the bytes expected on the next line. This differs from route(), where a
// plus stays a plus.
TEST(FormFieldTest, ThePasswordIsDecoded)
{
    QByteArray value;
    EXPECT_TRUE(formField("password=a+b%26c%3D%E5%AF%86", "password", &value));
    EXPECT_EQ(value, QByteArray("a b&c=密"));
    // A field that is present but empty returns true with an empty value. An absent field, a
    // longer name that merely starts with it, an empty body, or an invalid escape all return
    // false.
    EXPECT_TRUE(formField("x=1&password=&y=2", "password", &value));
    EXPECT_EQ(value, QByteArray());
    EXPECT_FALSE(formField("x=1&passwords=2", "password", &value));
    EXPECT_FALSE(formField("password=%G0", "password", &value));
    EXPECT_FALSE(formField("", "password", &value));
}

// sameBytes() must compare the lengths and every byte. A difference in the last byte, one in the
// first byte, and a prefix all fail, while two empty strings are equal.
TEST(SameBytesTest, OnlyEqualBytesAreTheSame)
{
    EXPECT_TRUE(sameBytes("abc", "abc"));
    EXPECT_TRUE(sameBytes("", ""));
    EXPECT_FALSE(sameBytes("abc", "abd"));
    EXPECT_FALSE(sameBytes("xbc", "abc"));
    EXPECT_FALSE(sameBytes("abc", "abcd"));
    EXPECT_FALSE(sameBytes("", "a"));
}

// contentDisposition() sends a quoted ASCII fallback and an RFC 5987 filename* holding the exact
// name as percent-encoded UTF-8. In the fallback, each non-ASCII character becomes '_', so two CJK
// characters give "__". '"', '\\' and '%' also become '_', while ';' stays inside the quotes. In
// filename* the ';' is escaped as well.
TEST(ContentDispositionTest, AnAsciiNameAndTheExactOne)
{
    EXPECT_EQ(contentDisposition(QStringLiteral("talk.pdf")),
              QByteArray("attachment; filename=\"talk.pdf\"; filename*=UTF-8''talk.pdf"));
    EXPECT_EQ(contentDisposition(QStringLiteral("报告 v2.pdf")),
              QByteArray("attachment; filename=\"__ v2.pdf\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A%20v2.pdf"));
    EXPECT_EQ(contentDisposition(QStringLiteral("a\"b\\c%d;e.txt")),
              QByteArray("attachment; filename=\"a_b_c_d;e.txt\"; filename*=UTF-8''a%22b%5Cc%25d%3Be.txt"));
    // A CR or LF from the name must not survive in either form, or the header line could be split
    // and a second header injected.
    const QByteArray withLineBreak = contentDisposition(QStringLiteral("a\r\nSet-Cookie: x=1.txt"));
    EXPECT_FALSE(withLineBreak.contains('\r'));
    EXPECT_FALSE(withLineBreak.contains('\n'));
}

// contentType() goes by the last extension and ignores case, so ".JPG" gives image/jpeg. Text is
// marked as UTF-8. A name with no extension, or with an unknown last extension, gets
// application/octet-stream, even if an earlier extension such as ".html" is known.
TEST(ContentTypeTest, TheTypeComesFromTheName)
{
    EXPECT_EQ(contentType(QStringLiteral("talk.pdf")), QByteArray("application/pdf"));
    EXPECT_EQ(contentType(QStringLiteral("photo.JPG")), QByteArray("image/jpeg"));
    EXPECT_EQ(contentType(QStringLiteral("notes.txt")), QByteArray("text/plain; charset=utf-8"));
    EXPECT_EQ(contentType(QStringLiteral("slides.pptx")),
              QByteArray("application/vnd.openxmlformats-officedocument.presentationml.presentation"));
    EXPECT_EQ(contentType(QStringLiteral("no-extension")), QByteArray("application/octet-stream"));
    EXPECT_EQ(contentType(QStringLiteral("page.html.exe.zzz")), QByteArray("application/octet-stream"));
}

TEST(PasswordPageTest, TheNameIsEscapedAndThereIsNoScript)
{
    // The name is HTML-escaped (&lt;, &gt;, &quot;, &#39;), so markup in a file name shows as
    // text. The page posts a field named "password". The second argument decides whether "Wrong
    // password" appears.
    const QByteArray page = passwordPage(QStringLiteral("<script>alert(1)</script>\"'.pdf"), true, false);
    EXPECT_FALSE(page.contains("<script"));
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;.pdf"));
    EXPECT_TRUE(page.contains("method=\"post\""));
    EXPECT_TRUE(page.contains("name=\"password\""));
    EXPECT_TRUE(page.contains("Wrong password"));
    EXPECT_FALSE(passwordPage(QStringLiteral("a.pdf"), false, false).contains("Wrong password"));
}

} // namespace
