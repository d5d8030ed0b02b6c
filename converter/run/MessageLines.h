#pragma once

#include <string>

namespace pellucine {

// The bytes of `text` with every control character and backslash written as an escape (\n, \t, \x1b,
// \x7f, \\), so that what a terminal shows is the text and not what a name makes it do: C0, DEL, and C1
// both as a stray byte (\x9b) and as UTF-8 (U+009B as \xc2\x9b). Other bytes, valid UTF-8 or not, stay; so
// does the backslash on Windows, where it separates folders.
std::string escapeControlCharacters(const std::string& text);

// The one line the converter writes about anything it refuses, in both forms:
// "pellucine-convert: SUBJECT: reason\n", escaped.
std::string messageLine(const std::string& subject, const std::string& reason);
// "pellucine-convert: text\n", escaped, for a message about no one file.
std::string messageLine(const std::string& text);

} // namespace pellucine
