// tolvar-tool annotate: every position of every game searched, the evaluation after each move as a
// comment, the mistakes marked with a glyph and the better line given as a variation.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Analysis.h"
#include "Commands.h"
#include "board/Board.h"
#include "board/MoveText.h"
#include "board/ReplayBoard.h"
#include "book/PgnReader.h"
#include "common/Clock.h"
#include "engine/Engine.h"
#include "search/SearchReport.h"

namespace {

constexpr int DEFAULT_MOVE_TIME_MS = 200;

// A move is marked by what it loses, in pawns from the mover's side, against the best move's evaluation.
constexpr float INACCURACY_LOSS = 0.5f;  // $6, ?!
constexpr float MISTAKE_LOSS = 1.0f;     // $2, ?
constexpr float BLUNDER_LOSS = 3.0f;     // $4, ??
// Losses are measured between evaluations held within this many pawns, a mate counting as the bound:
// a side this far ahead that stays so has lost nothing that matters, and a slower mate is no mistake.
constexpr float LOSS_BOUND = 10.0f;
// The better line of a mistake is cut after this many plies; the rest is the search's guesswork.
constexpr int VARIATION_PLIES = 10;
constexpr size_t LINE_WIDTH = 80;
constexpr int64_t PROGRESS_INTERVAL_MS = 500;

// ---------------------------------------------------------------------------------------------
// The temporary output, removed on an interruption too, so that only a finished OUT ever appears.

char pendingPath[PATH_MAX];
volatile sig_atomic_t pendingActive = 0;

extern "C" void removePendingAndDie(int sig) {
    if (pendingActive) unlink(pendingPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

class PendingFile {
public:
    // Creates OUT.partXXXXXX beside `target`; false with a message when it cannot.
    bool open(const std::string& target) {
        final = target;
        std::string pattern = target + ".partXXXXXX";
        if (pattern.size() >= sizeof pendingPath) {
            std::fprintf(stderr, "annotate: output name too long: %s\n", target.c_str());
            return false;
        }
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) {
            std::fprintf(stderr, "annotate: cannot write beside %s: %s\n", target.c_str(), std::strerror(errno));
            return false;
        }
        // mkstemp makes the file private; the result gets the usual permissions.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        path.assign(name.data());
        std::snprintf(pendingPath, sizeof pendingPath, "%s", path.c_str());
        pendingActive = 1;
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, removePendingAndDie);
        file = fdopen(fd, "w");
        if (file == nullptr) {
            close(fd);
            discard();
            std::fprintf(stderr, "annotate: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    }

    // False when the text could not be written (a full disk): there is no point in going on then.
    bool write(const std::string& text) {
        return file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    }

    // Flushes, syncs and renames onto the target; false with a message (and nothing left behind) on an error.
    bool commit() {
        const bool written = std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
        const int error = errno;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!written || !closed) {
            discard();
            std::fprintf(stderr, "annotate: cannot write %s: %s\n", final.c_str(), std::strerror(error));
            return false;
        }
        if (std::rename(path.c_str(), final.c_str()) != 0) {
            const int renameError = errno;
            discard();
            std::fprintf(stderr, "annotate: cannot write %s: %s\n", final.c_str(), std::strerror(renameError));
            return false;
        }
        pendingActive = 0;
        return true;
    }

    void discard() {
        if (file != nullptr) std::fclose(file);
        file = nullptr;
        if (!path.empty()) unlink(path.c_str());
        pendingActive = 0;
    }

    ~PendingFile() {
        if (pendingActive) discard();
    }

private:
    std::string final, path;
    FILE* file = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Evaluations and their text

// One position of the game as the search saw it.
struct PositionAnalysis {
    bool whiteToMove = true;
    bool noMoves = false;  // checkmate or stalemate: not searched
    bool mated = false;
    float score = 0.0f;  // pawns, the side to move's view; +-MATE_SCORE for a mate
    int matePlies = 0;   // plies to the mate along the line, 0 when it shows none
    Move best = NO_MOVE;
    std::vector<std::string> line;  // the best line in SAN, `best` first
};

bool isMateScore(float score) { return score == MATE_SCORE || score == -MATE_SCORE; }

// A score held within the loss bound, a mate counting as the bound.
float bounded(float score) { return std::max(-LOSS_BOUND, std::min(LOSS_BOUND, score)); }

// "{[%eval 0.35]}" from White's side for a position whose side to move has `score`; "#N" when White
// mates in N, "#-N" when Black does. A mate the line does not show is written as the engine's win
// value, 999.99 (its UCI front end says cp 99999 then): viewers draw it as a won position.
std::string evalComment(float score, bool whiteToMove, int plies) {
    char text[32];
    if (isMateScore(score) && plies > 0) {
        const bool moverWins = score > 0.0f;
        const bool whiteWins = moverWins == whiteToMove;
        std::snprintf(text, sizeof text, "{[%%eval #%s%d]}", whiteWins ? "" : "-", mateMoves(plies, moverWins));
        return text;
    }
    int cp = centipawns(score);
    if (!whiteToMove) cp = -cp;
    const int size = std::abs(cp);
    std::snprintf(text, sizeof text, "{[%%eval %s%d.%02d]}", cp < 0 ? "-" : "", size / 100, size % 100);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Movetext with lines of at most LINE_WIDTH characters

class MovetextWriter {
public:
    explicit MovetextWriter(std::string& out) : text(out) {}
    // A word is never broken; a comment is written as several words so that it may wrap.
    void word(const std::string& w) {
        if (!line.empty() && line.size() + 1 + w.size() > LINE_WIDTH) flush();
        if (!line.empty()) line += ' ';
        line += w;
    }
    void flush() {
        if (!line.empty()) text += line + '\n';
        line.clear();
    }

private:
    std::string& text;
    std::string line;
};

// Move numbers as the movetext needs them: White's always, Black's after a comment or variation and
// at the start.
std::string numbered(int moveNumber, bool white, bool blackNeedsNumber, const std::string& san) {
    if (white) return std::to_string(moveNumber) + ". " + san;
    if (blackNeedsNumber) return std::to_string(moveNumber) + "... " + san;
    return san;
}

// ---------------------------------------------------------------------------------------------

const char* resultText(GameResult r) {
    switch (r) {
        case GameResult::WhiteWon:
            return "1-0";
        case GameResult::BlackWon:
            return "0-1";
        case GameResult::Drawn:
            return "1/2-1/2";
        default:
            return "*";
    }
}

std::string escapeTagValue(std::string_view value) {
    std::string s;
    for (char c : value) {
        if (c == '\\' || c == '"') s += '\\';
        s += c;
    }
    return s;
}

// The fullmove number of a FEN the board has accepted, 1 when it has none.
int fenMoveNumber(const std::string& fen) {
    std::istringstream fields(fen);
    std::string field;
    for (int i = 0; i < 6; i++) {
        field.clear();  // a FEN without its clocks leaves the last one empty
        fields >> field;
    }
    const long n = std::strtol(field.c_str(), nullptr, 10);
    return n >= 1 && n <= INT_MAX / 2 ? static_cast<int>(n) : 1;
}

class Annotator {
public:
    Annotator(const AnalysisOptions& options, const std::string& inputName)
        : engine(analysisSettings(options),
                 [](const std::string& line) { std::fprintf(stderr, "annotate: %s\n", line.c_str()); }),
          limits(analysisLimits(options)),
          input(inputName),
          showProgress(isatty(STDERR_FILENO) != 0),
          start(nowMs()) {
        engine.setResultCallback([this](const SearchResult& r) { result = r; });
    }

    // Annotates one game into `out`; false, after a message, when the game is skipped.
    bool annotate(const PgnGame& game, int number, std::string& out);
    void finishProgress() {
        if (showProgress && progressShown) std::fprintf(stderr, "\n");
        progressShown = false;
    }
    // The last progress line gives the totals.
    void finishProgress(int annotated, int skipped) {
        if (!showProgress) return;
        std::fprintf(stderr, "%sannotate: %d games annotated, %d skipped, %lld positions searched          \n",
                     progressShown ? "\r" : "", annotated, skipped, searched);
        progressShown = false;
    }

private:
    void skipMessage(int number, int line, const std::string& why) {
        finishProgress();
        std::fprintf(stderr, "annotate: %s:%d: game %d skipped: %s\n", input.c_str(), line, number, why.c_str());
    }
    PositionAnalysis analyse();
    void progress(int games);
    void writeGame(const PgnGame& game, const std::vector<Move>& moves, const std::vector<std::string>& sans,
                   int firstMoveNumber, std::string& out);

    Engine engine;
    Limits limits;
    std::string input;
    SearchResult result;
    std::vector<PositionAnalysis> positions;
    bool showProgress;
    bool progressShown = false;
    int64_t start;
    int64_t lastProgressMs = 0;
    long long searched = 0;
};

PositionAnalysis Annotator::analyse() {
    Board& board = engine.board();
    PositionAnalysis a;
    a.whiteToMove = board.sideToMove == WHITE;
    int list[MAX_MOVES];
    const int count = board.generateMoves(list, MAX_MOVES);
    if (count == 0) {
        a.noMoves = true;
        a.mated = board.isInCheck();
        a.score = a.mated ? -MATE_SCORE : 0.0f;
        return a;
    }
    // A forced move: the engine answers it without a search, and its score would be the last search's. The
    // position is worth what the one after the move is worth to the other side.
    if (count == 1 && board.ply + 2 < MAX_PLY) {
        const Move forced = list[0];
        a.best = forced;
        a.line.push_back(moveToSanWithMark(board, forced));
        board.makeMove(forced);
        const PositionAnalysis next = analyse();
        board.unmakeMove();
        a.score = -next.score;
        a.matePlies = next.mated ? 1 : (next.matePlies > 0 ? next.matePlies + 1 : 0);
        for (size_t k = 0; k < next.line.size() && a.line.size() < static_cast<size_t>(VARIATION_PLIES); k++)
            a.line.push_back(next.line[k]);
        return a;
    }
    result = SearchResult();
    engine.go(limits);
    engine.wait();
    ++searched;
    a.score = result.score;
    a.best = board.legalMove(result.best);
    if (a.best == NO_MOVE) a.best = list[0];  // the engine promises a legal move; a safe one all the same
    const Move* pv = result.pv.moves;
    int length = result.pv.length;
    if (length == 0 || !sameMove(pv[0], a.best)) {
        pv = &a.best;
        length = 1;
    }
    if (isMateScore(a.score)) a.matePlies = matePlies(board, pv, length, a.score > 0.0f);
    int played = 0;
    for (; played < length && played < VARIATION_PLIES && board.ply + 2 < MAX_PLY; played++) {
        const Move m = board.legalMove(pv[played]);
        if (m == NO_MOVE) break;
        a.line.push_back(moveToSanWithMark(board, m));
        board.makeMove(m);
    }
    for (; played > 0; played--) board.unmakeMove();
    return a;
}

void Annotator::progress(int games) {
    if (!showProgress) return;
    const int64_t now = nowMs();
    if (now - lastProgressMs < PROGRESS_INTERVAL_MS) return;
    lastProgressMs = now;
    const long long ms = std::max<long long>(1, now - start);
    const long long perTenSeconds = searched * 10000 / ms;  // positions per second, one decimal
    std::fprintf(stderr, "\rannotate: %d games done, %lld positions, %lld.%lld positions/s   ", games, searched,
                 perTenSeconds / 10, perTenSeconds % 10);
    progressShown = true;
}

bool Annotator::annotate(const PgnGame& game, int number, std::string& out) {
    // Step 1. Text the reader could not take as movetext.
    if (!game.badToken.empty()) {
        skipMessage(number, game.firstLine, "unexpected \"" + game.badToken + "\" in its moves");
        return false;
    }
    // Step 2. The start: the usual one, or the FEN tag's.
    engine.newGame();
    Board& board = engine.board();
    const std::optional<std::string_view> fenTag = game.tag("FEN");
    int firstMoveNumber = 1;
    if (fenTag) {
        const std::string fen(*fenTag);
        try {
            board.setFromFen(fen);
        } catch (const std::invalid_argument& e) {
            skipMessage(number, game.firstLine, std::string("bad FEN tag: ") + e.what());
            return false;
        }
        firstMoveNumber = fenMoveNumber(fen);
    } else {
        board.resetToInitial();
    }
    // Step 3. Every move read and checked before any search, so that a bad game costs no time.
    std::vector<Move> moves;
    std::vector<std::string> sans;
    {
        ReplayBoard replay(board);
        int moveNumber = firstMoveNumber;
        for (size_t i = 0; i < game.moves.size(); i++) {
            const std::string& token = game.moves[i];
            const Move m = replay.readSan(token);
            const bool white = replay.sideToMove == WHITE;
            if (m == NO_MOVE) {
                const int line = i < game.moveLines.size() ? game.moveLines[i] : game.firstLine;
                skipMessage(number, line,
                            "illegal move \"" + std::to_string(moveNumber) + (white ? ". " : "... ") + token + "\"");
                return false;
            }
            replay.makeMove(m);
            moves.push_back(m);
            if (!white) ++moveNumber;
        }
    }
    // Step 4. Every position searched, the one after the last move too. A long game is set up again
    // from its position before the board's histories run short (only repetitions before it are lost).
    positions.clear();
    for (size_t i = 0; i <= moves.size(); i++) {
        if (board.ply >= GAME_PLY_LIMIT) board.setFromFen(board.toFen());
        positions.push_back(analyse());
        progress(number - 1);
        if (i == moves.size()) break;
        // The game board's own code of the move the replay read (they agree; this keeps the board safe if not).
        moves[i] = board.legalMove(moves[i]);
        if (moves[i] == NO_MOVE) {
            skipMessage(number, game.firstLine, "move " + std::to_string(i + 1) + " cannot be replayed");
            return false;
        }
        sans.push_back(moveToSanWithMark(board, moves[i]));
        board.makeMove(moves[i]);
    }
    writeGame(game, moves, sans, firstMoveNumber, out);
    progress(number);
    return true;
}

void Annotator::writeGame(const PgnGame& game, const std::vector<Move>& moves, const std::vector<std::string>& sans,
                          int firstMoveNumber, std::string& out) {
    // Step 1. The result: the movetext's, else the Result tag's when it is one.
    std::string result = resultText(game.result);
    const std::optional<std::string_view> resultTag = game.tag("Result");
    if (game.result == GameResult::Missing && resultTag &&
        (*resultTag == "1-0" || *resultTag == "0-1" || *resultTag == "1/2-1/2" || *resultTag == "*"))
        result = std::string(*resultTag);

    // Step 2. The tags as they were, the Result tag agreeing with the movetext.
    for (size_t i = 0; i < game.tags.size(); i++) {
        const std::string_view name = game.tagName(i);
        const std::string value = name == "Result" ? result : escapeTagValue(game.tagValue(i));
        out += "[" + std::string(name) + " \"" + value + "\"]\n";
    }
    if (!resultTag) out += "[Result \"" + result + "\"]\n";
    if (!game.tag("Annotator")) out += std::string("[Annotator \"") + ENGINE_NAME + "\"]\n";
    out += "\n";

    // Step 3. The moves, each followed by its glyph, the evaluation after it and, for a mistake, the
    // better line.
    MovetextWriter writer(out);
    int moveNumber = firstMoveNumber;
    bool blackNeedsNumber = true;
    float lossSum[2] = {0.0f, 0.0f};
    int counted[2] = {0, 0};
    for (size_t i = 0; i < moves.size(); i++) {
        const PositionAnalysis& before = positions[i];
        const PositionAnalysis& after = positions[i + 1];
        const bool white = before.whiteToMove;
        writer.word(numbered(moveNumber, white, blackNeedsNumber, sans[i]));
        blackNeedsNumber = false;

        const float bestValue = bounded(before.score);
        const float playedValue = after.noMoves ? (after.mated ? LOSS_BOUND : 0.0f) : bounded(-after.score);
        const float loss = sameMove(moves[i], before.best) ? 0.0f : std::max(0.0f, bestValue - playedValue);
        lossSum[white ? 0 : 1] += loss;
        counted[white ? 0 : 1]++;
        const char* nag = loss >= BLUNDER_LOSS      ? "$4"
                          : loss >= MISTAKE_LOSS    ? "$2"
                          : loss >= INACCURACY_LOSS ? "$6"
                                                    : "";
        if (*nag) writer.word(nag);
        // A checkmate needs no evaluation.
        if (!after.mated) {
            writer.word(evalComment(after.score, after.whiteToMove, after.matePlies));
            blackNeedsNumber = true;
        }
        if (*nag && !before.line.empty()) {
            std::vector<std::string> words;
            int number = moveNumber;
            bool side = white;
            bool needNumber = true;
            for (size_t k = 0; k < before.line.size(); k++) {
                words.push_back(numbered(number, side, needNumber, before.line[k]));
                needNumber = false;
                // The evaluation after the better move: the position the game should have reached.
                if (k == 0 && before.matePlies != 1) {
                    const int plies = before.matePlies > 0 ? before.matePlies - 1 : 0;
                    words.push_back(evalComment(-before.score, !white, plies));
                    needNumber = true;
                }
                if (!side) ++number;
                side = !side;
            }
            words.front() = "(" + words.front();
            words.back() += ")";
            for (const std::string& w : words) writer.word(w);
            blackNeedsNumber = true;
        }
        if (!white) ++moveNumber;
    }

    // Step 4. Each side's average loss, then the result.
    std::string summary = "{Average loss per move:";
    const char* sideNames[2] = {"White", "Black"};
    bool first = true;
    for (int side = 0; side < 2; side++) {
        if (counted[side] == 0) continue;
        const float average = lossSum[side] / static_cast<float>(counted[side]) * 100.0f;
        summary += std::string(first ? " " : ", ") + sideNames[side] + " " +
                   std::to_string(static_cast<long>(std::lround(average))) + " cp (" + std::to_string(counted[side]) +
                   (counted[side] == 1 ? " move)" : " moves)");
        first = false;
    }
    summary += "}";
    if (!moves.empty()) {
        size_t wordStart = 0;
        while (wordStart < summary.size()) {
            size_t end = summary.find(' ', wordStart);
            if (end == std::string::npos) end = summary.size();
            writer.word(summary.substr(wordStart, end - wordStart));
            wordStart = end + 1;
        }
    }
    writer.word(result);
    writer.flush();
    out += "\n";
}

void usage() {
    std::fprintf(stderr, "usage: tolvar-tool annotate IN.pgn OUT.pgn [--movetime MS | --depth D] [--threads N]\n");
}

}  // namespace

int runAnnotate(int argc, char** argv) {
    AnalysisOptions options;
    options.moveTimeMs = DEFAULT_MOVE_TIME_MS;
    std::vector<std::string> files;
    if (!readAnalysisOptions("annotate", argc, argv, options, files)) return 2;
    if (files.size() != 2) {
        usage();
        return 2;
    }
    const std::string& inName = files[0];
    const std::string& outName = files[1];
    std::error_code ec;
    if (std::filesystem::is_directory(inName, ec)) {
        std::fprintf(stderr, "annotate: %s is a folder, not a games file\n", inName.c_str());
        return 2;
    }
    std::ifstream in(inName, std::ios::binary);
    if (!in.is_open()) {
        std::fprintf(stderr, "annotate: cannot read %s: %s\n", inName.c_str(), std::strerror(errno));
        return 2;
    }
    if (std::filesystem::is_directory(outName, ec)) {
        std::fprintf(stderr, "annotate: %s is a folder; name the output file\n", outName.c_str());
        return 2;
    }
    PendingFile out;
    if (!out.open(outName)) return 2;

    PgnReader reader(in);
    reader.keepDetails(true);
    PgnGame game;
    int number = 0, skipped = 0;
    try {
        Annotator annotator(options, inName);
        std::string text;
        while (reader.next(game)) {
            ++number;
            text.clear();
            if (!annotator.annotate(game, number, text)) {
                ++skipped;
            } else if (!out.write(text)) {
                annotator.finishProgress();
                std::fprintf(stderr, "annotate: cannot write %s: %s\n", outName.c_str(), std::strerror(errno));
                return 2;  // the partial file goes with `out`
            }
        }
        annotator.finishProgress();
        if (reader.readError()) {
            std::fprintf(stderr, "annotate: read error in %s after line %d; nothing written\n", inName.c_str(),
                         reader.lineNumber());
            return 2;
        }
        if (!out.commit()) return 2;
        annotator.finishProgress(number - skipped, skipped);
    } catch (const std::exception& e) {
        // A search that could not run (no thread could be started, say): nothing half-done is kept.
        std::fprintf(stderr, "\nannotate: stopped at game %d: %s; nothing written\n", number, e.what());
        return 2;
    }
    return skipped > 0 ? 1 : 0;
}
