#include "run/MessageLines.h"

#include "files/PathNames.h"

#include <cstdio>
#include <string_view>

namespace pellucine {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is not one (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char lowest = 0x80, highest = 0xBF; // of the byte after the lead
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < lowest || byte(1) > highest)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(byte(i)))
            return 0;
    return length;
}

void appendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    }
}

} // namespace

std::string escapeControlCharacters(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    const std::string_view rest(text);
    // Where the backslash separates folders (Windows, whose names hold no control characters), it
    // stands for itself: escaped, every path would show each one doubled.
    static const bool backslashSeparates = isPathSeparator('\\');
    for (std::size_t i = 0; i < rest.size();) {
        const auto byte = static_cast<unsigned char>(rest[i]);
        const std::size_t length = utf8SequenceLength(rest.substr(i));
        const bool c1InUtf8 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(rest[i + 1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7F || (byte == '\\' && !backslashSeparates) ||
            (length == 0 && byte < 0xA0)) {
            appendEscape(escaped, byte);
            ++i;
        } else if (c1InUtf8) {
            appendEscape(escaped, byte);
            appendEscape(escaped, static_cast<unsigned char>(rest[i + 1]));
            i += 2;
        } else {
            const std::size_t kept = length == 0 ? 1 : length;
            escaped.append(rest.substr(i, kept));
            i += kept;
        }
    }
    return escaped;
}

std::string messageLine(const std::string& subject, const std::string& reason) {
    return messageLine(subject + ": " + reason);
}

std::string messageLine(const std::string& text) {
    return "pellucine-convert: " + escapeControlCharacters(text) + "\n";
}

} // namespace pellucine
