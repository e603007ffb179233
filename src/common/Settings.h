#pragma once

#include <string>

// The switches of "./settings.ini", read once at start-up and never written.
// Every field keeps its default unless a line of the file replaces it.
class Settings {
public:
    int hashsize = 300000;
    float contempt = 0.75f;
    std::string bookFile = "book107";
    float resignVal = 9.0f;
    bool postThinking = true;
    bool useBook = true;
    bool useNullMove = true;
    bool useFutility = true;
    bool useExtFutility = true;
    bool useLMR = true;
    bool usePVS = true;
    bool resign = false;
    bool valuesAbsolute = false;
    int bookMemory = 64;  // megabytes the book builder keeps in memory before it uses temporary files
    int threads = 1;      // search threads; one is the engine as designed, more search the same tree together

    // Reads "./settings.ini" from the working directory, or else the installed example (see InstalledFiles.h).
    Settings();
    // Reads the given file instead (tests); the messages are the same.
    explicit Settings(const std::string& path);
    // All defaults, no file read (tools and tests that want a known configuration).
    static Settings defaults();

private:
    struct NoFile {};
    explicit Settings(NoFile) {}
    void readFile(const std::string& path);
};
