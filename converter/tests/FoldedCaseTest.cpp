// How names are compared where a folder ignores their case: the folded form, in this process.

#include "files/FoldedCase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pellucine::test {
namespace {

// Names meet under their folded form: letters of any script lose their case, whatever else is in the name
// (and whatever came before it in the process) stays as it is.
TEST(FoldedCase, FoldsLettersOnlyAndLeavesBytesThatAreNotUtf8) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Photo.TIFF", "photo.tiff"},
        {"\xc3\x89T\xc3\x89.tiff", "\xc3\xa9t\xc3\xa9.tiff"},                     // ÉTÉ
        {"\xce\xa3\xce\x9f\xce\xa6\xce\x91", "\xcf\x83\xce\xbf\xcf\x86\xce\xb1"}, // ΣΟΦΑ
        {"A\xff\xfe"
         "B",
         "a\xff\xfe"
         "b"},
        {"cut \xc3", "cut \xc3"},
        {"1-2_3 \"x\"", "1-2_3 \"x\""},
    };
    for (const auto& [name, folded] : cases)
        EXPECT_EQ(foldedCase(name), folded) << name;
}

} // namespace
} // namespace pellucine::test
