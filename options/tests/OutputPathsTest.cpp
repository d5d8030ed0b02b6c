/*
 * Checks, for each row of paths, that the two free path functions and OutputChoice::outputPathFor
 * give the same result. A chosen folder yields the folder plus the input's file name with its last
 * extension replaced by tiff. Beside-input puts that same name in the input's own folder, and None
 * gives no path at all.
 */
#include "options/OutputPaths.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace output_paths;

namespace {

struct OutputCase {
    const char* folderText;
    const char* input;
    const char* inFolder;
    const char* besideInput;
};

class OutputPathTest : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputPathTest, NamesTheStemWithTiffInTheChosenPlace) {
    const OutputCase& c = GetParam();
    EXPECT_EQ(outputPathInFolder(c.folderText, c.input), QString(c.inFolder));
    EXPECT_EQ(outputPathBesideInput(c.input), QString(c.besideInput));
    using Place = OutputChoice::Place;
    EXPECT_EQ(OutputChoice({Place::ChosenFolder, c.folderText}).outputPathFor(c.input), QString(c.inFolder));
    EXPECT_EQ(OutputChoice({Place::BesideInput, c.folderText}).outputPathFor(c.input),
              QString(c.besideInput));
    // Place None yields no path even though folderText is set, so the folder text alone never
    // decides where a result goes.
    EXPECT_EQ(OutputChoice({Place::None, c.folderText}).outputPathFor(c.input), std::nullopt);
}

// Each row traces one edge. a.b.tga drops only the last extension. A doubled or missing slash in
// the folder text still gives one separator. An upper-case TGA is dropped too. A name that is only
// a dot and letters (.tga) keeps them and gains .tiff. A name with no dot just gains .tiff.
INSTANTIATE_TEST_SUITE_P(
    Rows, OutputPathTest,
    testing::Values(OutputCase{"/out/", "/in/a.b.tga", "/out/a.b.tiff", "/in/a.b.tiff"},
                    OutputCase{"/out", "/in/photo.tga", "/out/photo.tiff", "/in/photo.tiff"},
                    OutputCase{"/out//deep/", "/in/x.TGA", "/out/deep/x.tiff", "/in/x.tiff"},
                    OutputCase{"/out", "/in/.tga", "/out/.tga.tiff", "/in/.tga.tiff"},
                    OutputCase{"/out", "/in/noext", "/out/noext.tiff", "/in/noext.tiff"}));

} // namespace
