#include "platform/NativePath.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The code point of the sequence at `at` and its length: well-formed UTF-8, or the three-byte form of
// a lone surrogate that WTF-8 allows; length 0 when the bytes there are neither.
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
    if (at + length > bytes.size())
        return {};
    for (qsizetype i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return {};
        codePoint = codePoint << 6 | (byte(i) & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF)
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

struct LocalFreer {
    void operator()(wchar_t** memory) const { ::LocalFree(memory); }
};

} // namespace

QByteArray encodePath(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && path[i + 1].isLowSurrogate())
            appendUtf8(out, QChar::surrogateToUcs4(unit, path[++i].unicode()));
        else
            appendUtf8(out, unit); // a lone surrogate too, in its three-byte form
    }
    return out;
}

QString decodePath(QByteArrayView native) {
    QString path;
    path.reserve(native.size());
    for (qsizetype at = 0; at < native.size();) {
        const Decoded decoded = decodeOne(native, at);
        if (decoded.length == 0) {
            // No name the system gives is spelt so: only bytes from elsewhere are, and they are shown.
            path.append(QChar(QChar::ReplacementCharacter));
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
    // main() gets the command line in the ANSI code page, which can't spell every name: it is split
    // again from its UTF-16 form, as the C runtime splits it.
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreer> words(::CommandLineToArgvW(::GetCommandLineW(), &count));
    QByteArrayList arguments;
    if (!words) {
        for (int i = 0; i < argc; ++i)
            arguments.append(QByteArray(argv[i]));
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments.append(encodePath(QString::fromWCharArray(words.get()[i])));
    return arguments;
}
