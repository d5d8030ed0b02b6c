// A replaced output keeps the replaced file's access list and extended attributes, as cp onto it keeps
// them: set with setfacl and setfattr, compared with getfattr's dump of every attribute.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

// One row of the table: the mode the old output gets, then each command that adds an access entry
// or attribute to it. The name also names the instantiated test.
struct AttributeCase {
    std::string name;
    mode_t mode;
    std::vector<std::vector<std::string>> setUp; // commands, each given the output's path last
};

std::ostream& operator<<(std::ostream& os, const AttributeCase& c) {
    return os << c.name;
}

// Runs the command as a child and returns what it wrote on standard output. A non-zero exit throws
// with the tool's name and its standard error, so a setup step that failed stops the test instead
// of letting it compare attributes that were never set.
std::string run(std::vector<std::string> command) {
    const ChildResult result = ChildProcess(command).wait();
    if (result.exitCode != 0)
        throw std::runtime_error(command.front() + " failed: " + result.err);
    return result.out;
}

// Every attribute, the access list among them (system.posix_acl_access), without the line naming the file.
std::string attributesOf(const std::string& path) {
    const std::string dump = run({PELLUCINE_GETFATTR, "--absolute-names", "-d", "-m", "-", path});
    // getfattr puts a line naming the path before the attributes. Keeping only what follows the
    // first newline lets the dumps taken before and after be compared whole. If there were no
    // newline, npos + 1 would wrap to 0 and the whole dump would be kept.
    return dump.substr(dump.find('\n') + 1);
}

class KeptAttributes : public testing::TestWithParam<AttributeCase> {};

TEST_P(KeptAttributes, ReplacedOutputKeepsAccessListAndAttributes) {
    ASSERT_TRUE(fs::exists(PELLUCINE_SETFACL)) << "setfacl (acl) is missing";
    ASSERT_TRUE(fs::exists(PELLUCINE_SETFATTR)) << "setfattr (attr) is missing";
    const AttributeCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("in.tga"), smallTrueColourImage().build());
    writeFile(dir.file("out.tiff"), {'o', 'l', 'd'});
    // The mode goes on before the access-list commands, so those commands build on it and the
    // replacement has to carry both.
    fs::permissions(dir.file("out.tiff"), static_cast<fs::perms>(c.mode));
    for (std::vector<std::string> command : c.setUp) {
        command.push_back(dir.file("out.tiff"));
        run(command);
    }
    const std::string before = attributesOf(dir.file("out.tiff"));
    // Mode and inode of the file about to be replaced, for the checks after the conversion.
    struct stat replaced {};
    ASSERT_EQ(::stat(dir.file("out.tiff").c_str(), &replaced), 0);

    const ChildResult result =
        runConverterExecutable({"-out", "tiff", "-o", dir.file("out.tiff"), dir.file("in.tga")});

    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("out.tiff")).samples, rgbSamples(smallTrueColourImage()));
    EXPECT_EQ(attributesOf(dir.file("out.tiff")), before);
    struct stat written {};
    ASSERT_EQ(::stat(dir.file("out.tiff").c_str(), &written), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(written.st_mode & 07777, replaced.st_mode & 07777);
    // A new inode shows the output is a fresh file renamed over the old one. So the attributes
    // that match were copied onto it, not merely left in place.
    EXPECT_NE(written.st_ino, replaced.st_ino) << "replaced by rename, not written in place";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, KeptAttributes, testing::Values(
    AttributeCase{"NamedUserEntry", 0640, {{PELLUCINE_SETFACL, "-m", "u:nobody:rw-"}}},
    AttributeCase{"GroupShutOutNamedGroupReads", 0600, {{PELLUCINE_SETFACL, "-m", "g::---,g:nogroup:r--"}}},
    AttributeCase{"UserAttributes", 0644,
                  {{PELLUCINE_SETFATTR, "-n", "user.origin", "-v", "scanner 3"},
                   {PELLUCINE_SETFATTR, "-n", "user.empty"}}},
    AttributeCase{"AccessListAndAttributes", 0660,
                  {{PELLUCINE_SETFACL, "-m", "u:nobody:r--,g:nogroup:rw-"},
                   {PELLUCINE_SETFATTR, "-n", "user.checked", "-v", "yes"}}}
), [](const testing::TestParamInfo<AttributeCase>& info) { return info.param.name; });
// clang-format on

} // namespace
} // namespace pellucine::test
