/*
 * Each settings file case is written to a fresh temporary folder, read by the Settings constructor
 * with stdout and stderr captured, and then checked against the defaults as the case's lambda
 * changes them. The cases cover integer, float, boolean and string values, and lines that stop the
 * reading with an error line. A second test puts things at the path that cannot be read as a file:
 * a folder, a pipe, a failing read and a file without permissions. It expects the defaults, the
 * error line and an exact reason on stderr.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "common/Settings.h"

namespace {

using namespace std::string_literals;

// Printed on stdout, and compared exactly, whenever a case expects an error.
const char* const ERROR_LINE = "Error in settings file. Please correct or delete file to use standard values.\n";

struct SettingsCase {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file at all
    // When true, stdout must be exactly ERROR_LINE and stderr must not be empty; when false, both
    // must be empty.
    bool errorLine;
    std::function<void(Settings&)> expect;  // applied to the defaults
};

// Compares each field on its own, so a field added to Settings goes unchecked until a line for it
// is added here.
void expectSame(const Settings& want, const Settings& got) {
    EXPECT_EQ(want.hashsize, got.hashsize);
    EXPECT_EQ(want.contempt, got.contempt);
    EXPECT_EQ(want.bookFile, got.bookFile);
    EXPECT_EQ(want.resignVal, got.resignVal);
    EXPECT_EQ(want.postThinking, got.postThinking);
    EXPECT_EQ(want.useBook, got.useBook);
    EXPECT_EQ(want.useNullMove, got.useNullMove);
    EXPECT_EQ(want.useFutility, got.useFutility);
    EXPECT_EQ(want.useExtFutility, got.useExtFutility);
    EXPECT_EQ(want.useLMR, got.useLMR);
    EXPECT_EQ(want.usePVS, got.usePVS);
    EXPECT_EQ(want.resign, got.resign);
    EXPECT_EQ(want.valuesAbsolute, got.valuesAbsolute);
}

// Where an error stops the reading, the lines before it stay applied and the lines after it are
// dropped, as the empty-value and binary cases show.
const SettingsCase CASES[] = {
    {"no file", std::nullopt, true, [](Settings&) {}},
    {"int", "hashsize=20\n", false, [](Settings& s) { s.hashsize = 20; }},
    {"signed int", "hashsize=-7\n", false, [](Settings& s) { s.hashsize = -7; }},
    {"bad int stops reading", "hashsize=abc\ncontempt=0.5\n", true, [](Settings&) {}},
    {"int out of range", "hashsize=2147483648\n", true, [](Settings&) {}},
    {"empty value keeps earlier lines", "contempt=0.5\nhashsize=\nuseLMR=false\n", true,
     [](Settings& s) { s.contempt = 0.5f; }},
    {"only further equals signs", "useBook==\n", true, [](Settings&) {}},
    {"empty piece before a second equals", "hashsize==5\n", true, [](Settings&) {}},
    {"text after a second equals ignored", "hashsize=20=30\n", false, [](Settings& s) { s.hashsize = 20; }},
    {"floats", "contempt=-1.5\nresignVal=1e3\n", false,
     [](Settings& s) {
         // A float parses to exactly -1.5, so comparing with EXPECT_EQ is exact.
         s.contempt = -1.5f;
         // Exponent notation is read: 1e3 gives 1000.
         s.resignVal = 1000.0f;
     }},
    {"bad float", "contempt=0.5x\n", true, [](Settings&) {}},
    {"nan is no number", "contempt=nan\n", true, [](Settings&) {}},
    {"boolean spellings", "useBook=TRUE\nuseNullMove=1\nuseLMR=on\nusePVS=yes\nvaluesAbsolute=tRuE\n", false,
     [](Settings& s) {
         // Only a case-insensitive "true" reads as true; 1, on and yes give false and no error.
         s.useNullMove = false;
         s.useLMR = false;
         s.usePVS = false;
         s.valuesAbsolute = true;
     }},
    {"blank before the equals sign", "useBook =false\n", false, [](Settings&) {}},
    {"blank before the key", " useLMR=false\n", false, [](Settings&) {}},
    {"trimmed values", "bookFile=   mybook \t\npostThinking=  false  \n", false,
     [](Settings& s) {
         // Blanks and tabs around the value are stripped: "   mybook \t" becomes "mybook".
         s.bookFile = "mybook";
         s.postThinking = false;
     }},
    {"resignVal is not resign", "resignVal=5\n", false, [](Settings& s) { s.resignVal = 5.0f; }},
    {"resign and resignVal", "resign=true\nresignVal=5\n", false,
     [](Settings& s) {
         s.resign = true;
         s.resignVal = 5.0f;
     }},
    {"later line wins, comments ignored", "# hashsize=1\nhashsize=20\nfoo=bar\nhashsize=21\n", false,
     [](Settings& s) { s.hashsize = 21; }},
    {"carriage returns end lines", "hashsize=20\rcontempt=0.25\r\nuseFutility=false", false,
     [](Settings& s) {
         // A lone \r ends a line as \r\n does, and a last line without a line end is still read.
         s.hashsize = 20;
         s.contempt = 0.25f;
         s.useFutility = false;
     }},
    {"keys are case-sensitive", "HashSize=20\nuseextfutility=false\n", false, [](Settings&) {}},
    // A binary file is no settings file, even where a line of it looks like one.
    {"binary stops at its first NUL byte",
     "hashsize=20\n\x7f"
     "ELF\0\x02\xff\ncontempt=0.5\n"s,
     true, [](Settings& s) { s.hashsize = 20; }},
    {"bytes above 127 are text",
     "# Sch\xe4"
     "fer \xff\xfe\nhashsize=20\n",
     false, [](Settings& s) { s.hashsize = 20; }},
};

class SettingsFile : public ::testing::TestWithParam<SettingsCase> {};

// mkdtemp replaces the XXXXXX in place, so dir then names the new folder. The file is written in
// binary mode so that \r and NUL bytes reach it unchanged; a nullopt content writes no file at
// all.
TEST_P(SettingsFile, ReadsAsExpected) {
    const SettingsCase& c = GetParam();
    char dir[] = "/tmp/tolvar-settings-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/settings.ini";
    if (c.content) std::ofstream(path, std::ios::binary) << *c.content;

    // Capture starts before construction because the constructor itself prints the error line and
    // the reason.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Settings got(path);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    Settings want = Settings::defaults();
    c.expect(want);
    expectSame(want, got);
    EXPECT_EQ(c.errorLine ? ERROR_LINE : "", out);
    // Only the presence of stderr output is checked here; its text is printed if the check fails.
    EXPECT_EQ(c.errorLine, !err.empty()) << err;

    // rmdir only removes an empty folder, so the file goes first; where no file was written, both
    // return values are ignored.
    std::remove(path.c_str());
    rmdir(dir);
}

// What stands at the path cannot be read as a file: the defaults stay, with the error line and the reason. A named
// pipe without a writer would block the reading for ever.
TEST(SettingsFileAccess, UnreadableFileKeepsTheDefaults) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
        bool meaningfulAsRoot;  // root reads a file whatever its permissions say
    } cases[] = {
        {"a folder", [](const std::string& path) { mkdir(path.c_str(), 0755); }, "cannot open ", true},
        {"a named pipe", [](const std::string& path) { mkfifo(path.c_str(), 0644); }, "cannot open ", true},
        {"a file whose reading fails",
         [](const std::string& path) { std::filesystem::create_symlink("/proc/self/mem", path); }, "cannot read ",
         true},
        {"a file without read permission",
         [](const std::string& path) {
             std::ofstream(path) << "hashsize=20\n";
             chmod(path.c_str(), 0);
         },
         "cannot open ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Root reads a file whatever its permissions say, so this case is skipped when the
        // effective user id is 0.
        if (!c.meaningfulAsRoot && geteuid() == 0) continue;
        char dir[] = "/tmp/tolvar-settings-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string path = std::string(dir) + "/settings.ini";
        c.make(path);

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Settings got(path);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();

        expectSame(Settings::defaults(), got);
        EXPECT_EQ(ERROR_LINE, out);
        // The reason is exact: "Settings: " + reason + path, on one line.
        EXPECT_EQ("Settings: " + std::string(c.reason) + path + "\n", err);
        std::filesystem::remove_all(dir);
    }
}

// Parameter names may only hold letters, digits and underscores, so every other character becomes
// '_', e.g. "no file" gives "no_file". The cast to unsigned char keeps isalnum defined for bytes
// above 127.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsFile, ::testing::ValuesIn(CASES), [](const auto& paramInfo) {
    std::string name;
    for (const char* p = paramInfo.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

}  // namespace
