// The extension area's fields, and the image ID, as TIFF tags: text as UTF-8, a date only when it is one.

#include "tga/TgaMetadata.h"

#include "tga/TgaFormat.h"

#include <algorithm>
#include <cstdio>

namespace pellucine {

using namespace tga;

namespace {

// The length of the UTF-8 sequence of a printable character at `p` (no C1 control), or 0.
std::size_t utf8Printable(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t lead = p[0];
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || static_cast<std::size_t>(end - p) < length)
        return 0;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3Fu);
    }
    const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
        return 0;
    return length;
}

// A text field's bytes as UTF-8, which TIFF's text fields carry here: readers (libtiff, GIMP, exiftool)
// show it. Plain ASCII and UTF-8 stay as they are; anything else is taken for Latin-1, the code page of
// the writers that wrote none of UTF-8, when its bytes are printable there. Control characters mean
// binary junk (writers often leave it in the image ID): then nothing carries over.
std::string textAsUtf8(const std::uint8_t* p, const std::uint8_t* end) {
    const auto printableAscii = [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; };
    std::string text;
    bool utf8 = true;
    for (const std::uint8_t* at = p; at < end && utf8;) {
        const std::size_t length = printableAscii(*at) ? 1 : utf8Printable(at, end);
        utf8 = length != 0;
        at += length;
    }
    if (utf8)
        return std::string(p, end);
    for (const std::uint8_t* at = p; at < end; ++at) {
        if (printableAscii(*at)) {
            text += static_cast<char>(*at);
        } else if (*at >= 0xA0) {
            text += static_cast<char>(0xC0 | (*at >> 6));
            text += static_cast<char>(0x80 | (*at & 0x3F));
        } else {
            return {};
        }
    }
    return text;
}

void appendLine(std::string& text, const std::string& line) {
    if (line.empty())
        return;
    if (!text.empty())
        text += '\n';
    text += line;
}

unsigned daysIn(unsigned month, unsigned year) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string extensionDateTime(const std::uint8_t* ext) {
    const std::uint8_t* field = ext + extension_area::DateTime.at;
    const unsigned month = le16(field), day = le16(field + 2), year = le16(field + 4);
    const unsigned hour = le16(field + 6), minute = le16(field + 8), second = le16(field + 10);
    if (month < 1 || month > 12 || day < 1 || day > daysIn(month, year) || year < 1 || year > 9999 ||
        hour > 23 || minute > 59 || second > 59)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04u:%02u:%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
    return text;
}

std::string extensionSoftware(const std::uint8_t* ext) {
    std::string software = textField(ext + extension_area::SoftwareId.at, extension_area::SoftwareId.size);
    const unsigned version = le16(ext + extension_area::SoftwareVersion.at);
    const char letter = static_cast<char>(ext[extension_area::SoftwareVersion.at + 2]);
    if (software.empty() || version == 0)
        return software;
    char text[32];
    std::snprintf(text, sizeof text, " %u.%02u", version / 100, version % 100);
    software += text;
    if (letter > ' ' && letter < 0x7F)
        software += letter;
    return software;
}

// TIFF gives the aspect ratio as pixels per inch each way: 72 down and, for a pixel `width` / `height`
// as wide as tall, 72 * height / width across. Displays' pixels have been at most about twice as wide
// as tall or the other way, so a ratio beyond 8:1 either way, or with a zero, is a writer's junk: such
// pixels stay square rather than stretch the image into a strip.
void applyPixelAspect(ImageMetadata& metadata, unsigned width, unsigned height) {
    constexpr unsigned kMostStretch = 8;
    if (width == 0 || height == 0 || width > height * kMostStretch || height > width * kMostStretch)
        return;
    metadata.xResolution = metadata.yResolution * height / width;
}

} // namespace

std::string textField(const std::uint8_t* p, std::size_t size) {
    const auto* end = std::find(p, p + size, std::uint8_t{0});
    std::string text = textAsUtf8(p, end);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

ImageMetadata readMetadata(const std::string& imageId, const std::uint8_t* ext) {
    ImageMetadata metadata;
    metadata.description = imageId;
    if (!ext)
        return metadata;
    metadata.artist = textField(ext + extension_area::Author.at, extension_area::Author.size);
    std::string comments;
    for (std::size_t line = 0; line < extension_area::Comments.size / extension_area::CommentLine; ++line) {
        if (line > 0 && !comments.empty())
            comments += '\n';
        comments += textField(ext + extension_area::Comments.at + line * extension_area::CommentLine,
                              extension_area::CommentLine);
    }
    comments.erase(comments.find_last_not_of('\n') + 1);
    appendLine(metadata.description, comments);
    metadata.dateTime = extensionDateTime(ext);
    metadata.documentName = textField(ext + extension_area::JobName.at, extension_area::JobName.size);
    metadata.software = extensionSoftware(ext);
    const std::uint8_t* aspect = ext + extension_area::PixelAspect.at;
    applyPixelAspect(metadata, le16(aspect), le16(aspect + 2));
    return metadata;
}

} // namespace pellucine
