// Each pixel kernel's vector path against its scalar twin: the same bytes for any width, in place too.

#include "tga/PixelKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace pellucine::test {
namespace {

using Kernel = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);

// Both kernels keep the pixel size, and both are used in place on rows read straight into the output.
struct KernelPaths {
    std::string name;
    unsigned pixelBytes;
    Kernel scalar;
    Kernel simd;
    bool (*hasSimd)();
};

std::ostream& operator<<(std::ostream& os, const KernelPaths& kernel) {
    return os << kernel.name;
}

const KernelPaths kKernels[] = {
    {"bgrToRgb", 3, kernels::scalar::bgrToRgb, kernels::simd::bgrToRgb, kernels::simd::hasBgrToRgb},
    {"bgraToRgba", 4, kernels::scalar::bgraToRgba, kernels::simd::bgraToRgba, kernels::simd::hasBgraToRgba},
};

// Every tail after the vector steps (5 pixels for 24-bit, 4 for 32-bit) and the first widths that take
// one, two and three steps; then longer rows.
constexpr std::uint32_t kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 64, 67, 1021};

using Case = std::tuple<KernelPaths, std::uint32_t, bool>;

class PixelKernel : public testing::TestWithParam<Case> {};

TEST_P(PixelKernel, SimdPathWritesWhatTheScalarPathWrites) {
    // Named one by one rather than bound as a whole: clang before 16 lets no lambda capture a binding.
    const KernelPaths& kernel = std::get<0>(GetParam());
    const std::uint32_t width = std::get<1>(GetParam());
    const bool inPlace = std::get<2>(GetParam());
    if (!kernel.hasSimd())
        GTEST_SKIP() << "no vector path for " << kernel.name << " in this build or on this CPU";
    // Guard bytes after each row, other ones after the input than after the output: a vector step that
    // carries bytes past the last pixel into the output shows there, where the scalar path writes none.
    constexpr std::size_t kGuardBytes = 32;
    const std::size_t rowBytes = std::size_t{width} * kernel.pixelBytes;
    std::vector<std::uint8_t> src(rowBytes + kGuardBytes, 0x5A);
    std::mt19937 random(width); // a fixed seed, other bytes at each width
    std::generate_n(src.begin(), rowBytes, [&random] { return static_cast<std::uint8_t>(random()); });

    const auto run = [&](Kernel path) {
        std::vector<std::uint8_t> out(rowBytes + kGuardBytes, 0xA5);
        if (inPlace) {
            std::copy_n(src.begin(), rowBytes, out.begin());
            path(out.data(), out.data(), width);
        } else {
            path(src.data(), out.data(), width);
        }
        return out;
    };
    EXPECT_EQ(run(kernel.simd), run(kernel.scalar));
}

INSTANTIATE_TEST_SUITE_P(Kernels, PixelKernel,
                         testing::Combine(testing::ValuesIn(kKernels), testing::ValuesIn(kWidths),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::get<0>(info.param).name + "_width" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_inPlace" : "_apart");
                         });

} // namespace
} // namespace pellucine::test
