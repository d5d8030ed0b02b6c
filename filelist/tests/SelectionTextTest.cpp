#include "filelist/SelectionText.h"

#include <gtest/gtest.h>

using namespace filelist;

namespace {

// A selection text of the given length: one path, or a folder and names split by NULs.
QString selectionOfLength(qsizetype length, bool severalNames) {
    QString text = severalNames
                       ? QStringLiteral("/img") + QChar(u'\0') + QStringLiteral("a.tga") + QChar(u'\0')
                       : QStringLiteral("/img/");
    text += QString(length - text.size(), QLatin1Char('b'));
    return text;
}

TEST(SelectionText, FitsTheBufferWithItsClosingNuls) {
    const std::vector<std::tuple<qsizetype, bool, bool>> cases = {
        {29999, false, true}, {30000, false, false}, {29998, true, true}, {29999, true, false}};
    for (const auto& [length, severalNames, fits] : cases)
        EXPECT_EQ(selectionFitsBuffer(selectionOfLength(length, severalNames)), fits)
            << length << (severalNames ? " several" : " one");
}

TEST(SelectionText, SplitsAtNulsAndJoinsNamesToTheFolder) {
    const QString several = QStringLiteral("/img") + QChar(u'\0') + QStringLiteral("a.tga") + QChar(u'\0') +
                            QStringLiteral("b c.tga");
    EXPECT_EQ(splitSelectionText(several), (QStringList{"/img", "a.tga", "b c.tga"}));
    EXPECT_EQ(splitSelectionText(QStringLiteral("/img/a.tga")), QStringList{"/img/a.tga"});
    EXPECT_EQ(joinSelectedName(QStringLiteral("/img"), QStringLiteral("a.tga")),
              QStringLiteral("/img/a.tga"));
    EXPECT_EQ(joinSelectedName(QStringLiteral("/"), QStringLiteral("a.tga")), QStringLiteral("/a.tga"));
}

} // namespace
