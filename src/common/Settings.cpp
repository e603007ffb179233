#include "common/Settings.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "common/InstalledFiles.h"
#include "common/TextParsing.h"

namespace {

const char* const SETTINGS_PATH = "./settings.ini";
const char* const SETTINGS_ERROR_LINE = "Error in settings file. Please correct or delete file to use standard values.";

enum class ValueType { Int, Float, Bool, Text };

// One key of the file and the field it sets; exactly one of the member pointers is used, by type.
struct Key {
    const char* prefix;
    ValueType type;
    int Settings::*intField;
    float Settings::*floatField;
    bool Settings::*boolField;
    std::string Settings::*textField;
};

constexpr Key intKey(const char* p, int Settings::*f) { return {p, ValueType::Int, f, nullptr, nullptr, nullptr}; }
constexpr Key floatKey(const char* p, float Settings::*f) {
    return {p, ValueType::Float, nullptr, f, nullptr, nullptr};
}
constexpr Key boolKey(const char* p, bool Settings::*f) { return {p, ValueType::Bool, nullptr, nullptr, f, nullptr}; }
Key textKey(const char* p, std::string Settings::*f) { return {p, ValueType::Text, nullptr, nullptr, nullptr, f}; }

// The order matters: the first key a line begins with decides. "resign=" never claims a
// "resignVal=" line, since it is not a prefix of it.
const Key KEYS[] = {
    intKey("hashsize=", &Settings::hashsize),
    intKey("bookMemory=", &Settings::bookMemory),
    floatKey("contempt=", &Settings::contempt),
    boolKey("useNullMove=", &Settings::useNullMove),
    boolKey("useBook=", &Settings::useBook),
    boolKey("postThinking=", &Settings::postThinking),
    textKey("bookFile=", &Settings::bookFile),
    boolKey("useFutility=", &Settings::useFutility),
    boolKey("useExtFutility=", &Settings::useExtFutility),
    boolKey("useLMR=", &Settings::useLMR),
    boolKey("usePVS=", &Settings::usePVS),
    boolKey("resign=", &Settings::resign),
    floatKey("resignVal=", &Settings::resignVal),
    boolKey("valuesAbsolute=", &Settings::valuesAbsolute),
    intKey("threads=", &Settings::threads),
};

bool startsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// Lines end at a line feed, a carriage return or both.
std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < content.size(); ++i) {
        char c = content[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

}  // namespace

// An installed engine started in a folder without its own file uses the installed example; with neither, the
// working folder's name is the one the error message reports.
Settings::Settings() {
    const std::string installedFile =
        installed::fileExists(SETTINGS_PATH) ? "" : installed::installedCopy("settings.ini");
    readFile(installedFile.empty() ? SETTINGS_PATH : installedFile);
}

Settings::Settings(const std::string& path) { readFile(path); }

Settings Settings::defaults() { return Settings(NoFile{}); }

void Settings::readFile(const std::string& path) {
    int lineNumber = 0;
    try {
        // Step 1: the whole file, read as bytes (keys and values are ASCII). Only a regular file: a folder of that
        // name cannot be read, and a named pipe would wait for a writer.
        if (!installed::fileExists(path)) throw std::runtime_error("cannot open " + path);
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error("cannot open " + path);
        std::string content;
        try {
            content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            // The stream buffer reports a failed read by throwing, past the stream's own state.
            throw std::runtime_error("cannot read " + path);
        }
        if (file.bad()) throw std::runtime_error("cannot read " + path);

        // Step 2: each line by itself; the first error stops the reading, keeping what was read.
        for (const std::string& line : splitLines(content)) {
            ++lineNumber;
            // Text never holds a NUL byte: this is some other file, whatever its lines seem to say.
            if (line.find('\0') != std::string::npos) throw std::runtime_error("not a text file (a NUL byte)");
            const Key* key = nullptr;
            for (const Key& candidate : KEYS) {
                if (startsWith(line, candidate.prefix)) {
                    key = &candidate;
                    break;
                }
            }
            if (key == nullptr) continue;

            std::vector<std::string> pieces = text::splitDroppingTrailingEmpty(line, '=');
            if (pieces.size() < 2) throw std::runtime_error("no value for " + std::string(key->prefix));
            const std::string value = text::trim(pieces[1]);

            switch (key->type) {
                case ValueType::Int:
                    if (!text::parseInt32(value, this->*key->intField))
                        throw std::runtime_error("not an int: " + value);
                    break;
                case ValueType::Float:
                    if (!text::parseDecimal(value, this->*key->floatField))
                        throw std::runtime_error("not a number: " + value);
                    break;
                case ValueType::Bool:
                    // Only "true" in any letter case is true; anything else is false, never an error.
                    this->*key->boolField = equalsIgnoringCase(value, "true");
                    break;
                case ValueType::Text:
                    this->*key->textField = value;
                    break;
            }
        }
    } catch (const std::exception& failure) {
        std::cout << SETTINGS_ERROR_LINE << std::endl;
        std::cerr << "Settings: " << failure.what();
        if (lineNumber > 0) std::cerr << " (" << path << " line " << lineNumber << ")";
        std::cerr << std::endl;
    }
}
