// The program's own command line, through the real executable: its options answer without a window,
// Qt's standard options are Qt's, any other option is refused before a window shows, and where no
// display can be opened the program says so in one line and ends.

#include <gtest/gtest.h>

#include <ostream>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct CommandLineCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    QString out;
    QString err;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

const QString Usage = QStringLiteral("usage: pellucine [QT-OPTION]... [--] [FILE | FOLDER | file:URI]...\n");

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersWithoutAWindowOrRefuses) {
    const CommandLineCase& c = GetParam();
    QProcess pellucine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No window system at all: what answers here needs none.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Qt's own warning about a missing runtime folder is no part of what the program says.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    pellucine.setProcessEnvironment(environment);
    pellucine.start(PELLUCINE_PROGRAM, c.arguments);
    ASSERT_TRUE(pellucine.waitForFinished(30000)) << "the program did not end: it opened a window";
    EXPECT_EQ(pellucine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pellucine.exitCode(), c.exitCode);
    const QString out = QString::fromLocal8Bit(pellucine.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(pellucine.readAllStandardError());
    if (c.out.isEmpty())
        EXPECT_EQ(out, "");
    else
        EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
    EXPECT_EQ(err, c.err);
}

const QString Unknown = QStringLiteral("pellucine: unknown option %1\nTry 'pellucine --help'.\n");
const QString NoDisplay = QStringLiteral(
    "pellucine: no display to open (DISPLAY is not set); pellucine-convert converts without one\n");
const QString NotThere =
    QStringLiteral("pellucine: cannot open the display \":9797\"; pellucine-convert converts without one\n");

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, Usage, ""}, CommandLineCase{"ShortHelp", {"-h"}, 0, Usage, ""},
        CommandLineCase{"Version", {"--version"}, 0, "pellucine " PELLUCINE_VERSION "\n", ""},
        CommandLineCase{"HelpAmongPaths", {"a.tga", "--help", "b.tga"}, 0, Usage, ""},
        // Qt takes its own options, with their values; what is left is refused.
        CommandLineCase{"QtOptionsTakenOtherRefused",
                        {"-platform", "offscreen", "-style", "fusion", "-reverse", "--frobnicate", "a.tga"},
                        2,
                        "",
                        Unknown.arg("--frobnicate")},
        CommandLineCase{"UnknownShortOption", {"-platform", "offscreen", "-x"}, 2, "", Unknown.arg("-x")},
        // Options are read before a display is looked for; without one, one line says so, not Qt's abort.
        CommandLineCase{"UnknownOptionWithoutADisplay", {"--bogus", "a.tga"}, 2, "", Unknown.arg("--bogus")},
        CommandLineCase{"UnknownOptionAfterQtOnes",
                        {"-style", "fusion", "--style=fusion", "-bogus"},
                        2,
                        "",
                        Unknown.arg("-bogus")},
        CommandLineCase{"NoDisplaySet", {"a.tga"}, 1, "", NoDisplay},
        CommandLineCase{"DisplayThatIsNotThere", {"-display", ":9797", "-reverse"}, 1, "", NotThere}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

} // namespace
