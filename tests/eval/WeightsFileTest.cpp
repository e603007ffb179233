// The optional weights file: name from the search's index, up to five numeric lines, three margins set,
// one try per Evaluator.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "EvalFixture.h"

namespace {

// Runs each test in a fresh temporary working directory, since the file name is relative.
class WeightsFileTest : public EvalFixture {
protected:
    // Working directory before the test; TearDown changes back to it so later tests start where
    // this one did.
    std::string previousDir;
    std::string dir;

    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previousDir = cwd;
        // Must be a writable array, because mkdtemp replaces the trailing six X characters in
        // place with the unique name it creates.
        char pattern[] = "/tmp/tolvar-weights-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The evaluator opens the relative name weights0.ini, so changing into the new directory
        // keeps each test's file apart.
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the weights file has to be deleted before it.
        std::remove((dir + "/weights0.ini").c_str());
        ASSERT_EQ(chdir(previousDir.c_str()), 0);
        rmdir(dir.c_str());
    }
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the next attach reads it.
    static void writeFile(const std::string& content) { std::ofstream("weights0.ini") << content; }

    // Attaches with the given index and returns what was printed.
    std::string attachCapturing(SearchView& search) {
        // Capturing starts before attach because the load message is printed during attach.
        testing::internal::CaptureStdout();
        evaluator.attach(*board, &search);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(WeightsFileTest, LoadsTheMarginsOrKeepsThem) {
    const std::string success = "Evaluation weigths loaded successfully from ./weights0.ini.\n";
    const std::string failure = "Failed to load weights!\n";
    struct Case {
        const char* content;  // nullptr: no file
        const char* printed;
        // On failure the defaults 3.5, 2.0 and 3.5 stay; on success any line not given leaves its
        // margin at 0, and lines after the fifth are not read.
        float qHigh, qLow, futility;
    } cases[] = {
        {"4.0\n1.5\n3.0\n", success.c_str(), 4.0f, 1.5f, 3.0f},
        {"", success.c_str(), 0.0f, 0.0f, 0.0f},
        {"2.5\n", success.c_str(), 2.5f, 0.0f, 0.0f},
        {" 1e0 \n-2.5E-1\t\n+.5\n7\n8.\nnot read\n", success.c_str(), 1.0f, -0.25f, 0.5f},
        {"4.0\r\n1.5\r\n3.0\r\n", success.c_str(), 4.0f, 1.5f, 3.0f},
        {nullptr, failure.c_str(), 3.5f, 2.0f, 3.5f},
        {"4.0\nabc\n3.0\n", failure.c_str(), 3.5f, 2.0f, 3.5f},
        {"4.0\n\n3.0\n", failure.c_str(), 3.5f, 2.0f, 3.5f},
        {"1\n2\n3\n4\nx\n", failure.c_str(), 3.5f, 2.0f, 3.5f},
        {"0x10\n", failure.c_str(), 3.5f, 2.0f, 3.5f},
        {"inf\n", failure.c_str(), 3.5f, 2.0f, 3.5f},
        {"1.5.2\n", failure.c_str(), 3.5f, 2.0f, 3.5f},
    };
    for (const Case& c : cases) {
        // Clears the previous case's file so a no-file case really finds none.
        std::remove("weights0.ini");
        if (c.content != nullptr) writeFile(c.content);
        // A new Evaluator per case, since each one tries the file only once.
        Evaluator fresh;
        SearchView search;
        search.weightsFileIndex = 0;
        testing::internal::CaptureStdout();
        fresh.attach(*board, &search);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << (c.content ? c.content : "(no file)");
        EXPECT_EQ(search.qHighMargin, c.qHigh);
        EXPECT_EQ(search.qLowMargin, c.qLow);
        EXPECT_EQ(search.futilityMargin, c.futility);
        // Set even after a failed load: it marks that the try was made, not that it succeeded.
        EXPECT_TRUE(fresh.weightsLoaded);
    }
}

TEST_F(WeightsFileTest, TriedOnlyOnce) {
    SearchView search;
    search.weightsFileIndex = 0;
    EXPECT_EQ(attachCapturing(search), "Failed to load weights!\n");
    writeFile("4.0\n1.5\n3.0\n");
    // The same evaluator attached again prints nothing, and the margin keeps its default despite
    // the valid file now present.
    EXPECT_EQ(attachCapturing(search), "");  // not reread after the failure
    EXPECT_EQ(search.qHighMargin, 3.5f);
}

TEST_F(WeightsFileTest, NegativeIndexReadsNothing) {
    writeFile("4.0\n1.5\n3.0\n");
    SearchView search;  // index -1
    EXPECT_EQ(attachCapturing(search), "");
    EXPECT_EQ(search.qHighMargin, 3.5f);
    // With index -1 nothing is read, yet the try still counts as made.
    EXPECT_TRUE(evaluator.weightsLoaded);
}

}  // namespace
