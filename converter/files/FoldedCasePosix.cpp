#include "FoldedCase.h"

#include "Utf8.h"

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
        appendUtf8(static_cast<char32_t>(lower), folded);
        at += length;
    }
    return folded;
}

} // namespace pellucine
