#pragma once

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by the settings reader, the weights file and the command loop. Apart
// from parseDecimal's acceptOutOfRange they never throw and never rely on the locale, so "0.75" reads
// the same everywhere.
namespace text {

// Every character up to and including the blank counts as white space at either end.
inline std::string trim(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
    return s.substr(begin, end - begin);
}

// Splits at every separator, keeping empty pieces in between but dropping empty pieces at the end,
// so "key=" gives one piece and "key==5" gives three ("key", "", "5").
inline std::vector<std::string> splitDroppingTrailingEmpty(const std::string& s, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(s.substr(start));
            break;
        }
        pieces.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    return pieces;
}

// Splits at runs of blanks (space, tab, line feed, carriage return, form feed); no empty tokens.
inline std::vector<std::string> tokens(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !isBlank(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// A decimal 32-bit int: optional sign, then one or more digits, nothing else; false when out of range.
inline bool parseInt32(const std::string& s, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        magnitude = magnitude * 10 + (s[i] - '0');
        if (magnitude > int64_t{INT32_MAX} + 1) return false;
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

// What parseDecimal accepts around and beyond the number itself.
struct DecimalOptions {
    // Blanks (the C library's isspace: space, tab, line feed, vertical tab, form feed, carriage
    // return) may stand before and after the number.
    bool allowSurroundingSpace = false;
    // A value beyond the float range reads as what strtof makes of it (infinity, or the nearest
    // subnormal or zero) instead of being refused. strtof reads the C locale's decimal point, and the
    // engine never changes the locale.
    bool acceptOutOfRange = false;
};

// A decimal float such as 0.75, 9, -1.5, .5, 8. or 1e3: optional sign, digits with an optional
// fraction (at least one digit in all), optional exponent. Names such as "nan" or "inf",
// hexadecimal forms and anything else around the number are refused.
inline bool parseDecimal(std::string_view s, float& value, DecimalOptions options = {}) {
    // Step 1. Blanks around the number, if allowed.
    if (options.allowSurroundingSpace) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    }
    // Step 2. The syntax, so that neither converter below sees anything else.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    // Step 3. The value, rounded to nearest either way.
    if (options.acceptOutOfRange) {
        value = std::strtof(std::string(s).c_str(), nullptr);
        return true;
    }
    // from_chars takes no leading '+'; the '-' it handles itself.
    const size_t from = s[0] == '+' ? 1 : 0;
    float parsed = 0.0f;
    auto result = std::from_chars(s.data() + from, s.data() + s.size(), parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return false;
    value = parsed;
    return true;
}

}  // namespace text
