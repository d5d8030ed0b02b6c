/*
 * Converts between path bytes and QString so that any byte string survives the round trip.
 * Well-formed UTF-8 decodes to its characters, and every other byte b becomes the lone surrogate
 * 0xDC00 + b, which encodePath turns back into b. decodePath walks the bytes with decodeOne, which
 * accepts only the shortest form of a non-surrogate code point up to U+10FFFF. encodePath walks
 * UTF-16 units, joining surrogate pairs and writing everything else through appendUtf8.
 */
#include "platform/NativePath.h"

namespace {

// Only EscapeBase + 0x80..0xFF ever occur, because a byte below 0x80 is always valid UTF-8 on its
// own.
constexpr char16_t EscapeBase = 0xDC00; // a byte b that is not UTF-8 becomes EscapeBase + b

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence at `at`, and its length; length 0 when the bytes
// there are not one (a stray or missing continuation, an overlong form, a surrogate, beyond U+10FFFF).
struct Decoded {
    char32_t codePoint = 0;
    qsizetype length = 0;
};

Decoded decodeOne(QByteArrayView bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    qsizetype length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead < 0x80)
        return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the bytes is refused, so its lead byte is escaped and the
    // bytes after it are decoded in turn.
    if (at + length > bytes.size())
        return {};
    for (qsizetype i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return {};
        codePoint = codePoint << 6 | (byte(i) & 0x3F);
    }
    // smallest catches overlong forms: C0 80 gives code point 0, under 0x80, and is refused.
    // Surrogates are refused so that no UTF-8 decodes to an escape unit.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {};
    return {codePoint, length};
}

void appendUtf8(QByteArray& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.append(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.append(static_cast<char>(0xC0 | codePoint >> 6));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.append(static_cast<char>(0xE0 | codePoint >> 12));
        out.append(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | codePoint >> 18));
        out.append(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

QByteArray encodePath(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, path[++i].unicode()));
        } else if (unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF) {
            out.append(static_cast<char>(unit - EscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(out, QChar::ReplacementCharacter); // no byte string decodes to it
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

QString decodePath(QByteArrayView native) {
    QString path;
    path.reserve(native.size());
    for (qsizetype at = 0; at < native.size();) {
        const Decoded decoded = decodeOne(native, at);
        if (decoded.length == 0) {
            // Only the lead byte is escaped before moving one on, so the bytes E9 41 decode to
            // U+DCE9 and then "A".
            path.append(QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(native[at]))));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(decoded.codePoint)) {
            path.append(QChar(QChar::highSurrogate(decoded.codePoint)));
            path.append(QChar(QChar::lowSurrogate(decoded.codePoint)));
        } else {
            path.append(QChar(static_cast<char16_t>(decoded.codePoint)));
        }
        at += decoded.length;
    }
    return path;
}

QByteArrayList programArguments(int argc, char* argv[]) {
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}
