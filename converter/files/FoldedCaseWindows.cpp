#include "FoldedCase.h"

#include "WindowsSupport.h"

namespace pellucine {

// Lower case as Windows gives it for every language at once (the invariant locale), which is how its
// folders compare names; bytes that are not UTF-8 stay as they are.
std::string foldedCase(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte < 0x80) {
            folded.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
            ++at;
            continue;
        }
        const auto [c, length] = codePointAt(name, at);
        if (length == 0) {
            folded.push_back(static_cast<char>(byte));
            ++at;
            continue;
        }
        std::wstring wide = widened(name.substr(at, length));
        std::wstring lower(wide.size(), L'\0');
        const int mapped = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.c_str(),
                                           static_cast<int>(wide.size()), lower.data(),
                                           static_cast<int>(lower.size()), nullptr, nullptr, 0);
        folded += narrowed(mapped > 0 ? std::wstring_view(lower).substr(0, static_cast<std::size_t>(mapped))
                                      : wide);
        at += length;
    }
    return folded;
}

} // namespace pellucine
