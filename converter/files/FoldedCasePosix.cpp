#include "FoldedCase.h"

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace pellucine {

namespace {

// The C library's UTF-8 tables, whatever the process's own locale is.
locale_t utf8Locale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

void appendUtf8(wint_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string foldedCase(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    std::mbstate_t state{};
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        // The tables are loaded only for a name that needs them: most names are ASCII.
        const locale_t locale = byte < 0x80 ? nullptr : utf8Locale();
        if (!locale) {
            folded.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
            ++at;
            continue;
        }
        wchar_t c = 0;
        const locale_t previous = ::uselocale(locale);
        const std::size_t length = std::mbrtowc(&c, name.data() + at, name.size() - at, &state);
        const wint_t lower = length <= 4 ? ::towlower_l(static_cast<wint_t>(c), locale) : 0;
        ::uselocale(previous);
        if (length > 4) { // not UTF-8: the byte as it is
            state = {};
            folded.push_back(static_cast<char>(byte));
            ++at;
            continue;
        }
        appendUtf8(lower, folded);
        at += length;
    }
    return folded;
}

} // namespace pellucine
