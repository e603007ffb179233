/*
 * Checks the tool's epd command end to end: a suite file is written into a ToolFolder, the command
 * is run on it at depth 3, and the exit status, the report on standard output and the skip
 * messages on standard error are compared with fixed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRunner.h"

namespace {

TEST(EpdTest, SolvesSkipsAndCounts) {
    ToolFolder folder;
    folder.write("suite.epd",
                 "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Ra8#; id \"mate in one\";\n"
                 "\n"
                 "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - am Kf8 Kh8; id \"avoid\"; c0 \"quoted; with a semicolon\";\n"
                 "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - bm Kf1;\n"
                 "this is no position\n"
                 "8/8/8/8/8/8/8/8 w - - bm e4; id \"no kings\";\n"
                 "8/8/8\n"
                 "4k3/8/8/8/8/8/8/4K2R w K - bm Qd1; id \"no queen\";\n"
                 "4k3/8/8/8/8/8/8/4K2R w K - id \"nothing to find\";\n"
                 "4k3/8/8/8/8/8/8/4K2R w K - id \"open string;\n");
    // Of the nine non-blank lines, two are solved, one is searched but missed, and six are
    // skipped, so the run ends with status 1.
    const ToolRun r = folder.run("epd suite.epd --depth 3");
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = splitLines(r.out);
    // Skipped positions go only to standard error, so standard output holds three result lines and
    // the summary.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0].rfind("mate in one  solved     Ra8#     ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" ms"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("avoid        solved     Ra1#", 0), 0u) << lines[1];
    // Without an id the line number names the position; a move that misses shows no time.
    EXPECT_EQ(lines[2], "line 4       not solved Ra8#     -");
    // The count is over every non-blank line, the six skipped ones included, so it is 2/9 and not
    // 2/3.
    EXPECT_EQ(lines[3], "solved 2/9");
    const char* const messages[] = {
        "suite.epd:5: skipped: bad FEN \"this is no position 0 1\"",
        "suite.epd:6: skipped: bad FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"",
        "suite.epd:7: skipped: fewer than the four position fields",
        "suite.epd:8: skipped: bm move \"Qd1\" is not legal in this position",
        "suite.epd:9: skipped: no bm or am operation",
        "suite.epd:10: skipped: a string operand of id without its closing quote",
    };
    for (const char* m : messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
}

// A missing file name, two file names and an unreadable file each give status 2.
TEST(EpdTest, UsageAndUnreadableFile) {
    ToolFolder folder;
    EXPECT_EQ(folder.run("epd").status, 2);
    EXPECT_EQ(folder.run("epd a.epd b.epd").status, 2);
    const ToolRun missing = folder.run("epd missing.epd");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read missing.epd"), std::string::npos) << missing.err;
}

}  // namespace
