#pragma once

#include <QString>

// Percent-encoding of text placed in addresses, one rule set for the whole application. The text's
// UTF-8 bytes are written out: ASCII letters, digits and "-._~" (the unreserved characters of
// RFC 3986) stay as they are, every other byte becomes "%XX" with upper-case hex digits, and a
// space is written the way the rule names.
namespace zyn {

// Marks kept unescaped besides the unreserved characters.
enum class KeptMarks
{
    Unreserved, // none: "!*'()" are escaped too
    JavaScript, // also "!*'()", as JavaScript's encodeURIComponent keeps them
};

// Space as "%20": a path segment, or a query value the other side reads by percent-decoding alone
// (JavaScript's encodeURIComponent, apart from the marks it keeps).
[[nodiscard]] QString encodeUriComponent(const QString &text, KeptMarks marks = KeptMarks::Unreserved);
// An identifier as exactly one path segment: "/", "?", "#" and "%" are encoded with everything else
// outside the unreserved set, so text from a page or a file can never change the path or the query.
[[nodiscard]] QString pathSegment(const QString &identifier);
// Space as "+" (application/x-www-form-urlencoded), so a literal "+" is written "%2B".
[[nodiscard]] QString encodeFormValue(const QString &text, KeptMarks marks = KeptMarks::Unreserved);

// The text back: "%XX" sequences decoded as UTF-8; a "+" stays a "+".
[[nodiscard]] QString decodeUriComponent(const QString &text);
// The text back from the form rule: every "+" is a space, then "%XX" sequences are decoded.
[[nodiscard]] QString decodeFormValue(const QString &text);

} // namespace zyn
