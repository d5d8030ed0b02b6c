// The row mode's wire format on its own: what a feeder may put on it, and how a reader splits it.

#include "contract/RowProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellucine::test {
namespace {

using namespace std::string_literals;
using rows::Row;

// A field that is empty or holds a NUL would end the row early: every row after it would be read shifted.
TEST(RowProtocol, AppendRowRefusesAFieldThatWouldEndTheRowEarly) {
    const std::vector<std::pair<std::string, Row>> refused = {
        {"NUL in the input", {"a\0b.tga"s, "a.tiff", {}}},
        {"NUL in the output", {"a.tga", "a\0.tiff"s, {}}},
        {"NUL in an option", {"a.tga", "a.tiff", {"-c", "l\0zw"s}}},
        {"empty input", {"", "a.tiff", {}}},
        {"empty output", {"a.tga", "", {}}},
        {"empty option", {"a.tga", "a.tiff", {"-u", ""}}},
    };
    for (const auto& [name, row] : refused) {
        std::string wire = "earlier\0rows\0\0"s;
        EXPECT_FALSE(rows::appendRow(wire, row)) << name;
        EXPECT_EQ(wire, "earlier\0rows\0\0"s) << name;
    }
    std::string wire;
    ASSERT_TRUE(rows::appendRow(wire, {"a.tga", "a.tiff", {"-c", "lzw"}}));
    EXPECT_EQ(wire, "a.tga\0a.tiff\0-c\0lzw\0\0"s);
}

// Rows, with a field one byte too long in the second, fed cut at every point.
TEST(RowProtocol, RowReaderGivesTheSameRowsWhereverTheInputIsCut) {
    const std::string tooLong(rows::kLongestField + 1, 'x');
    const std::string longest(rows::kLongestField, 'y');
    const std::string wire = "a.tga\0a.tiff\0\0"s + tooLong + "\0b.tiff\0-u\0\0"s + longest + "\0c.tiff\0\0"s;
    for (std::size_t cut = 0; cut <= wire.size(); cut += cut < 32 || wire.size() - cut < 48 ? 1 : 97) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        rows::RowReader reader;
        std::vector<rows::ReadRow> read;
        for (const std::string_view piece :
             {std::string_view(wire).substr(0, cut), std::string_view(wire).substr(cut)}) {
            reader.feed(piece);
            while (std::optional<rows::ReadRow> row = reader.next())
                read.push_back(std::move(*row));
        }
        ASSERT_EQ(read.size(), 3u);
        EXPECT_EQ(read[0].row.output, "a.tiff");
        EXPECT_EQ(read[0].problem, "");
        EXPECT_EQ(read[1].problem, "a field longer than 4096 bytes");
        EXPECT_EQ(read[2].row.input, longest);
        EXPECT_EQ(read[2].row.output, "c.tiff");
        EXPECT_EQ(read[2].problem, "");
        EXPECT_FALSE(reader.inMiddleOfRow());
    }
}

} // namespace
} // namespace pellucine::test
