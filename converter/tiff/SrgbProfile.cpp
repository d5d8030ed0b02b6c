/*
 * Builds lcms2's sRGB ICC profile as bytes once and hands out a view of them. makeSrgbProfile
 * writes the profile to memory, and ProfileClose releases the lcms2 handle on every path.
 * srgbProfile keeps the bytes in a function-local static. If building throws, the static stays
 * unset and the next call tries again.
 */
#include "tiff/SrgbProfile.h"

#include "files/ConvertError.h"

#include <lcms2.h>

#include <memory>
#include <vector>

namespace pellucine {

namespace {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

[[noreturn]] void failProfile() {
    throw ConvertError(ErrorKind::Io, "cannot make the sRGB profile");
}

std::vector<std::uint8_t> makeSrgbProfile() {
    const std::unique_ptr<void, ProfileClose> profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    // A first save with a null buffer only reports the size the profile needs. A size of zero
    // counts as failure too.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        failProfile();
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        failProfile();
    // Trims to the size the second save reports.
    bytes.resize(size);
    return bytes;
}

} // namespace

std::span<const std::uint8_t> srgbProfile() {
    static const std::vector<std::uint8_t> profile = makeSrgbProfile();
    return profile;
}

} // namespace pellucine
