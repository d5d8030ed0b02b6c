/*
 * Tests the conversion between native path bytes and text, plus dialog text formatting. decodePath
 * reads valid UTF-8 as its characters and each other byte as U+DC00 plus that byte, and encodePath
 * must give back the original bytes exactly. displayedText turns carriage-return line ends into
 * line feeds.
 */
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    QByteArray native;
    QString text; // what the name reads as
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class NativePathTest : public testing::TestWithParam<NameCase> {};

TEST_P(NativePathTest, ReadsAsTextAndComesBackByteForByte) {
    const NameCase& c = GetParam();
    // A byte outside valid UTF-8 maps to U+DC00 plus its value: 0xFF reads as U+DCFF and 0xE9 as
    // U+DCE9.
    EXPECT_EQ(decodePath(c.native), c.text);
    // The round trip must restore every byte, including bytes that were never valid UTF-8.
    EXPECT_EQ(encodePath(decodePath(c.native)), c.native);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NativePathTest,
    testing::Values(
        NameCase{"ascii", "/in/a b.tga", "/in/a b.tga"},
        NameCase{"utf8", "/in/caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xA8.tga",
                 QString::fromUtf8("/in/caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xA8.tga")},
        NameCase{"a stray byte", "/in/bad\xFF.tga", QStringLiteral("/in/bad") + QChar(0xDCFF) + ".tga"},
        NameCase{"latin1", "/in/caf\xE9.tga", QStringLiteral("/in/caf") + QChar(0xDCE9) + ".tga"},
        NameCase{"a cut sequence at the end", "/in/\xE6\x97",
                 QStringLiteral("/in/") + QChar(0xDCE6) + QChar(0xDC97)},
        NameCase{"an overlong slash", "/in/\xC0\xAF", QStringLiteral("/in/") + QChar(0xDCC0) + QChar(0xDCAF)},
        // U+DCFF itself, spelt in UTF-8, is no valid UTF-8 and must not read as byte 0xFF.
        NameCase{"an encoded surrogate", "\xED\xB3\xBF",
                 QString() + QChar(0xDCED) + QChar(0xDCB3) + QChar(0xDCBF)}),
    [](const testing::TestParamInfo<NameCase>& info) {
        // gtest test names may not contain spaces, so they become underscores.
        QString name = QString::fromLatin1(info.param.name);
        return name.replace(' ', '_').toStdString();
    });

TEST(NativePath, EveryByteStringSurvives) {
    QByteArray bytes;
    // Starting at 1, each of 255 groups holds i, 255-i, 0xE2 and i; 0xE2 opens a three-byte UTF-8
    // sequence, so its neighbours often cut one short or complete one, mixing valid and broken
    // sequences in one string.
    for (int i = 1; i < 256; ++i)
        bytes.append(static_cast<char>(i))
            .append(static_cast<char>(255 - i))
            .append('\xE2')
            .append(static_cast<char>(i));
    EXPECT_EQ(encodePath(decodePath(bytes)), bytes);
}

TEST(DialogText, ShowsCarriageReturnsAsLineBreaks) {
    // A lone "\r" becomes a line break, so "\r\r" leaves an empty line.
    EXPECT_EQ(displayedText("Enter file extension to load:\r\r(* for all files)"),
              QString("Enter file extension to load:\n\n(* for all files)"));
    // "\r\n" counts as one line break, not two.
    EXPECT_EQ(displayedText("Type mismatch\r\nin X at line 3\r\rPlease"),
              QString("Type mismatch\nin X at line 3\n\nPlease"));
}

} // namespace
