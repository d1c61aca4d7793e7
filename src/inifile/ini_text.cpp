#include "inifile/ini_text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tz::inifile {
namespace {

constexpr std::string_view Blanks = " \t";
constexpr std::string_view CrLf = "\r\n";
constexpr std::string_view Lf = "\n";
// Editors on Linux may put a UTF-8 byte order mark in front of the first section header.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::int64_t Int32Min = -2147483648LL;
constexpr std::int64_t Int32Max = 2147483647LL;
constexpr std::uint64_t Uint32Max = 0xFFFFFFFFULL;

enum class LineKind { Other, Section, Entry };

// One line of the text, as offsets into it so that edits can copy the untouched bytes verbatim.
struct Line {
    std::size_t begin = 0;
    std::size_t text_end = 0;  // before the line end
    std::size_t next = 0;      // after the line end
    LineKind kind = LineKind::Other;
    std::string_view name;  // section name or key
    // For entries: the first byte after "=" and the blanks that follow it.
    std::size_t value_begin = 0;

    // Only LF ends a line; a CR before it belongs to the line end, a CR alone (at the end of the text) not.
    bool has_line_end = false;

    [[nodiscard]] bool HasLineEnd() const { return has_line_end; }
};

// Ends an unterminated last line: a CR alone there gets the LF that makes it a line end (the reader
// already took it for one), any other line the text's line end.
void TerminateLine(std::string& result, const Line& line, std::string_view line_end) {
    if (!line.HasLineEnd()) {
        result.append(line.next > line.text_end ? Lf : line_end);
    }
}

std::string_view TrimBlanks(std::string_view s) {
    const std::size_t first = s.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = s.find_last_not_of(Blanks);
    return s.substr(first, last - first + 1);
}

char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

void Classify(std::string_view text, Line& line) {
    std::size_t start = line.begin;
    if (start == 0 && text.starts_with(Utf8ByteOrderMark)) {
        start = std::min(Utf8ByteOrderMark.size(), line.text_end);
    }
    const std::string_view content = text.substr(start, line.text_end - start);
    const std::size_t lead = content.find_first_not_of(Blanks);
    if (lead == std::string_view::npos) {
        return;
    }
    const char first = content[lead];
    if (first == ';' || first == '#') {
        return;
    }
    if (first == '[') {
        // A header without "]" still names a section, up to the end of its line.
        const std::size_t close = content.find(']', lead + 1);
        const std::size_t name_end = close == std::string_view::npos ? content.size() : close;
        line.kind = LineKind::Section;
        line.name = TrimBlanks(content.substr(lead + 1, name_end - lead - 1));
        return;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    line.kind = LineKind::Entry;
    line.name = TrimBlanks(content.substr(0, equals));
    const std::size_t value_lead = content.find_first_not_of(Blanks, equals + 1);
    line.value_begin = start + (value_lead == std::string_view::npos ? content.size() : value_lead);
}

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        const std::size_t newline = text.find('\n', pos);
        line.next = newline == std::string_view::npos ? text.size() : newline + 1;
        line.text_end = newline == std::string_view::npos ? text.size() : newline;
        line.has_line_end = newline != std::string_view::npos;
        if (line.text_end > line.begin && text[line.text_end - 1] == '\r') {
            --line.text_end;
        }
        Classify(text, line);
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// Index of the first header of `section`, or lines.size().
std::size_t FindSection(const std::vector<Line>& lines, std::string_view section) {
    const auto it = std::ranges::find_if(lines, [section](const Line& line) {
        return line.kind == LineKind::Section && EqualsIgnoringCase(line.name, section);
    });
    return static_cast<std::size_t>(it - lines.begin());
}

// Index of the line after the section that starts at `header`.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
    std::size_t end = header + 1;
    while (end < lines.size() && lines[end].kind != LineKind::Section) {
        ++end;
    }
    return end;
}

// Index of the first entry of `key` between `first` and `end`, or `end`.
std::size_t FindEntry(const std::vector<Line>& lines, std::size_t first, std::size_t end, std::string_view key) {
    for (std::size_t i = first; i < end; ++i) {
        if (lines[i].kind == LineKind::Entry && EqualsIgnoringCase(lines[i].name, key)) {
            return i;
        }
    }
    return end;
}

std::string_view LineEndOf(std::string_view text) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        return CrLf;
    }
    return (newline > 0 && text[newline - 1] == '\r') ? CrLf : Lf;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = ToLowerAscii(c);
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > Uint32Max) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > -Int32Min) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > Int32Max) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key) {
    const std::vector<Line> lines = SplitLines(text);
    const std::size_t header = FindSection(lines, section);
    if (header == lines.size()) {
        return std::nullopt;
    }
    const std::size_t end = SectionEnd(lines, header);
    const std::size_t entry = FindEntry(lines, header + 1, end, key);
    if (entry == end) {
        return std::nullopt;
    }
    const Line& line = lines[entry];
    return Unquote(TrimBlanks(text.substr(line.value_begin, line.text_end - line.value_begin)));
}

std::optional<std::int32_t> ParseInteger(std::string_view value) {
    if (value.starts_with("0x") || value.starts_with("0X")) {
        return ParseHex(value.substr(2));
    }
    if (value.starts_with('$')) {
        return ParseHex(value.substr(1));
    }
    return ParseDecimal(value);
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
    const std::vector<Line> lines = SplitLines(text);
    const std::string_view line_end = LineEndOf(text);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 4 * CrLf.size() + 3);

    const std::size_t header = FindSection(lines, section);
    if (header == lines.size()) {
        result.append(text);
        if (!lines.empty()) {
            const Line& last = lines.back();
            TerminateLine(result, last, line_end);
            // A blank line keeps the new section apart from the one before it.
            if (!TrimBlanks(text.substr(last.begin, last.text_end - last.begin)).empty()) {
                result.append(line_end);
            }
        }
        result.append("[").append(section).append("]").append(line_end);
        result.append(key).append("=").append(value).append(line_end);
        return result;
    }

    const std::size_t end = SectionEnd(lines, header);
    const std::size_t entry = FindEntry(lines, header + 1, end, key);
    if (entry != end) {
        const Line& line = lines[entry];
        result.append(text.substr(0, line.value_begin));
        result.append(value);
        result.append(text.substr(line.text_end));
        return result;
    }

    // After the last key, so that comments and blank lines closing the section stay behind it.
    std::size_t anchor = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::Entry) {
            anchor = i;
        }
    }
    const Line& line = lines[anchor];
    result.append(text.substr(0, line.next));
    TerminateLine(result, line, line_end);
    result.append(key).append("=").append(value).append(line_end);
    result.append(text.substr(line.next));
    return result;
}

}  // namespace tz::inifile
