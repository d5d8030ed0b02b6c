#include "shell/ApplicationTitle.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TitleCase {
    const char* name;
    QString productName;
    QString title;
};

void PrintTo(const TitleCase& c, std::ostream* out) {
    *out << c.name;
}

class ApplicationTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, DropsTheLastWordThenShortensToFortyCharacters) {
    EXPECT_EQ(titleFromProductName(GetParam().productName), GetParam().title);
}

const QString Twenty = QString(20, 'a');
const QString Nineteen = QString(19, 'b');

INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitleTest,
    testing::Values(TitleCase{"OneWord", "Pellucine", "Pellucine"},
                    // Four ten-letter words, 43 characters: the first three words, 32 characters.
                    TitleCase{"FourTenLetterWords", "Abcdefghij Klmnopqrst Uvwxyzabcd Efghijklmn",
                              "Abcdefghij Klmnopqrst Uvwxyzabcd"},
                    TitleCase{"TwoWords", "Alpha Beta", "Alpha"},
                    // Exactly 40 characters after the first cut ends the shortening...
                    TitleCase{"FortyAfterOneCut", Nineteen + " " + Twenty + " c", Nineteen + " " + Twenty},
                    // ...41 cut again.
                    TitleCase{"FortyOneAfterOneCut", Twenty + " " + Twenty + " c", Twenty},
                    // Running out of spaces keeps what is left.
                    TitleCase{"OutOfSpaces", QString(45, 'x') + " y", QString(45, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
