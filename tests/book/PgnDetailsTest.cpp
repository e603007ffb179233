/*
 * Checks the optional details PgnReader records: with keepDetails(true) each game gets its tags in
 * file order with escapes undone, lookups by tag name, and the numbers of the lines holding
 * movetext; by default those stay empty while the moves and the start-position flag are still
 * filled.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "book/PgnReader.h"

namespace {

const char* const GAMES =
    "[Event \"a \\\"quoted\\\" \\\\ name\"]\n"
    "[FEN \"8/8/8/8/8/8/4K3/4k3 w - - 0 1\"]\n"
    "[Empty \"\"] [Open \"unclosed\n"
    "1. Kd3 {comment\n"
    "over lines} Kd1\n"
    "2. Kc3 1-0\n"
    "\n"
    "[Round \"2\"]\n"
    "1. e4 *\n";

TEST(PgnDetailsTest, TagsAndMoveLinesWhenAsked) {
    std::istringstream in(GAMES);
    PgnReader reader(in);
    reader.keepDetails(true);
    PgnGame game;
    ASSERT_TRUE(reader.next(game));
    ASSERT_EQ(game.tags.size(), 4u);
    const char* const names[] = {"Event", "FEN", "Empty", "Open"};
    const char* const values[] = {"a \"quoted\" \\ name", "8/8/8/8/8/8/4K3/4k3 w - - 0 1", "", "unclosed"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(game.tagName(i), names[i]);
        EXPECT_EQ(game.tagValue(i), values[i]);
    }
    EXPECT_EQ(game.tag("FEN"), values[1]);
    EXPECT_FALSE(game.tag("Site").has_value());
    EXPECT_FALSE(game.fromStartPosition);
    EXPECT_EQ(game.moveLines, (std::vector<int>{4, 5, 6}));

    // The next game starts afresh in the same object.
    ASSERT_TRUE(reader.next(game));
    ASSERT_EQ(game.tags.size(), 1u);
    EXPECT_EQ(game.tag("Round"), "2");
    EXPECT_TRUE(game.fromStartPosition);
    EXPECT_EQ(game.moveLines, (std::vector<int>{9}));
}

TEST(PgnDetailsTest, NothingKeptByDefault) {
    std::istringstream in(GAMES);
    PgnReader reader(in);
    PgnGame game;
    ASSERT_TRUE(reader.next(game));
    EXPECT_TRUE(game.tags.empty());
    EXPECT_TRUE(game.tagText.empty());
    EXPECT_TRUE(game.moveLines.empty());
    EXPECT_FALSE(game.fromStartPosition);  // the FEN tag still counts
    // Kd3, Kd1 and Kc3; the comment and the result are not moves.
    EXPECT_EQ(game.moves.size(), 3u);
}

}  // namespace
