/*
 * Tests that WebNoteRequest::parse turns an address of the app's own scheme into decoded note text
 * and a link, or into one specific error. The helper builds a well-formed address from four pieces
 * joined by the class's separator: the scheme prefix, a fixed title, the link and the text. A
 * table runs parse over each case and checks the error, and on success the decoded text and link.
 * Two more tests check the link line that noteText appends and the exact size cap.
 */
#include "library/quicknotes/webnoterequest.h"

#include <gtest/gtest.h>

namespace {
// Both the link and the text are passed still percent-encoded, so each case exercises parse's
// decoding; the "three pieces" case below is this address with the text piece left off.
QString request(const QString &link, const QString &text)
{
    // Taken from the class rather than written out, so the tests follow whatever separator the
    // parser splits on.
    const QString sep = QString::fromLatin1(WebNoteRequest::separator);
    return "lorewick://webnote?" + sep + "Page%20title" + sep + link + sep + text;
}
} // namespace

// Any web page can send such an address: only well-formed requests of our scheme
// with a web link, within the size cap, become notes.
TEST(WebNoteRequest, AddressTable)
{
    using Error = WebNoteRequest::Error;
    const QString sep = QString::fromLatin1(WebNoteRequest::separator);
    const QString link = "https%3A%2F%2Fexample.org%2Fa%3Fb%3D1";
    struct Case
    {
        const char *what;
        QString address;
        // For failing cases text and link stay empty, since they are compared only when the
        // expected error is None.
        Error error;
        QString text;
        QString link;
    };
    // Worked outcomes: "a%0D%0Ab%0Dc%00d" gives "a\nb\ncd" (CR LF and a lone CR both become LF,
    // NUL is dropped); "100%25u2018" gives "100%u2018", so decoding is a single pass and %25 is
    // not read again as the start of a %u escape; a fifth piece is ignored; a javascript, file,
    // empty or line-broken link is refused; a cut-off escape, invalid or truncated UTF-8, or a
    // lone surrogate is Undecodable.
    const Case cases[] = {
        {"plain", request(link, "Hello%20world"), Error::None, "Hello world",
         "https://example.org/a?b=1"},
        {"UTF-8 and non-BMP", request(link, "Gr%C3%BC%C3%9Fe%20%F0%9F%98%80"), Error::None,
         QString::fromUtf8("Grüße 😀"), "https://example.org/a?b=1"},
        {"%u escapes", request(link, "%u201CQuoted%u201D%20and%20%u2018single%u2019%u2026"),
         Error::None, QString::fromUtf8("“Quoted” and ‘single’…"), "https://example.org/a?b=1"},
        {"lower-case %u escape", request(link, "%u201cx%u201d"), Error::None,
         QString::fromUtf8("“x”"), "https://example.org/a?b=1"},
        {"an escaped %u stays text", request(link, "100%25u2018"), Error::None, "100%u2018",
         "https://example.org/a?b=1"},
        {"line breaks", request(link, "a%0D%0Ab%0Dc%00d"), Error::None, "a\nb\ncd",
         "https://example.org/a?b=1"},
        {"more than four pieces", request(link, "x") + sep + "extra", Error::None, "x",
         "https://example.org/a?b=1"},
        {"http link", request("http%3A%2F%2Fexample.org%2F", "x"), Error::None, "x",
         "http://example.org/"},
        {"three pieces",
         "lorewick://webnote?" + sep + "title" + sep + link,
         Error::TooFewPieces,
         {},
         {}},
        {"no separator", "lorewick://webnote?x", Error::TooFewPieces, {}, {}},
        {"other scheme",
         "https://example.org/" + sep + "t" + sep + link + sep + "x",
         Error::NotOurScheme,
         {},
         {}},
        {"broken escape", request(link, "50%"), Error::Undecodable, {}, {}},
        {"broken %u escape", request(link, "%u20"), Error::Undecodable, {}, {}},
        {"invalid UTF-8", request(link, "%C3%28"), Error::Undecodable, {}, {}},
        {"UTF-8 cut off at the end", request(link, "ab%E0%A4"), Error::Undecodable, {}, {}},
        {"UTF-8 cut off before text", request(link, "%E0%A4cd"), Error::Undecodable, {}, {}},
        {"link cut off inside UTF-8",
         request("https%3A%2F%2Fexample.org%2F%E0%A4", "x"),
         Error::Undecodable,
         {},
         {}},
        {"lone surrogate", request(link, "%uD83D"), Error::Undecodable, {}, {}},
        {"javascript link",
         request("javascript%3Aalert(document.cookie)", "x"),
         Error::LinkRefused,
         {},
         {}},
        {"file link", request("file%3A%2F%2F%2Fetc%2Fpasswd", "x"), Error::LinkRefused, {}, {}},
        {"link with a line break",
         request("https%3A%2F%2Fexample.org%2F%0ALink%3A%20x", "x"),
         Error::LinkRefused,
         {},
         {}},
        {"empty link", request("", "x"), Error::LinkRefused, {}, {}},
        {"oversized",
         request(link, QString(WebNoteRequest::maximumLength, u'a')),
         Error::TooLong,
         {},
         {}},
    };
    for (const Case &c : cases) {
        // Names the case in any failure message, since every case runs inside one test.
        SCOPED_TRACE(c.what);
        const WebNoteRequest parsed = WebNoteRequest::parse(c.address);
        EXPECT_EQ(parsed.error, c.error);
        if (c.error == Error::None) {
            EXPECT_EQ(parsed.text, c.text);
            EXPECT_EQ(parsed.link, c.link);
        }
    }
}

TEST(WebNoteRequest, TheNoteEndsWithTheLinkLine)
{
    const WebNoteRequest parsed =
        WebNoteRequest::parse(request("https%3A%2F%2Fexample.org%2F", "%u201CWord%u201D"));
    ASSERT_TRUE(parsed.isValid());
    // The note is the decoded text, a newline, then "Link: " and the decoded link.
    EXPECT_EQ(parsed.noteText(), QString::fromUtf8("“Word”\nLink: https://example.org/"));
}

TEST(WebNoteRequest, AnAddressJustWithinTheCapIsRead)
{
    const QString small = request("https%3A%2F%2Fexample.org%2F", "");
    // The text is padded so the whole address is exactly maximumLength long; if small were 60
    // characters, maximumLength - 60 'a's are added. An address of exactly the cap is accepted,
    // while the "oversized" case, whose text alone is maximumLength long, is refused.
    const QString filled = small + QString(WebNoteRequest::maximumLength - small.size(), u'a');
    ASSERT_EQ(filled.size(), WebNoteRequest::maximumLength);
    EXPECT_TRUE(WebNoteRequest::parse(filled).isValid());
}
