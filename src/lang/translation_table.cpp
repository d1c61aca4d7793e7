/*
 * Reads a CSV text into a table of languages and rows and answers lookups on it. parse first has
 * splitRecords cut the text into records, takes the languages from the heading, then checks and
 * stores the records one by one; the first fault throws ParseError with its line, so a caller
 * never gets a half-read table. Language and flag rows also fill in the language list. Languages
 * count from 1 in cell(), while the vectors behind it count from 0.
 */
#include "lang/translation_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace tz::lang {

namespace {

struct Record {
    std::vector<std::string> fields;
    // The line on which the record starts; a quoted field may carry the record over several lines.
    int line = 0;
};

// Splits the text into records of fields by the usual CSV rules: commas between fields, a field in double
// quotes may hold commas, line breaks and "" for a quote. Note lines (# first) and blank lines are skipped.
std::vector<Record> splitRecords(std::string_view text) {
    std::vector<Record> records;
    std::size_t i = 0;
    int line = 1;
    while (i < text.size()) {
        // Tested only where a record starts, so a # further along a line or inside a quoted field
        // is ordinary text.
        if (text[i] == '#') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            // Steps over the LF; after a note that ends the text without one, i passes the size by
            // one, which the loop conditions tolerate.
            ++i;
            ++line;
            continue;
        }
        Record record{{}, line};
        std::string field;
        bool quoted = false;     // inside quotes
        bool wasQuoted = false;  // this field began with a quote
        bool recordDone = false;
        while (!recordDone) {
            if (i >= text.size()) {
                // The end of the text closes the last record as a line end would, except inside
                // quotes. The error then gives the record's first line, since the count has
                // already run on to the end.
                if (quoted) {
                    throw TranslationTable::ParseError(record.line, "a quoted field is not closed");
                }
                recordDone = true;
                break;
            }
            const char c = text[i++];
            if (quoted) {
                if (c == '"') {
                    // A doubled quote stands for one and the field goes on: "a ""b""" in the file
                    // reads as a "b".
                    if (i < text.size() && text[i] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == '\n') {
                        ++line;
                    }
                    field += c;
                }
                continue;
            }
            switch (c) {
                case '"':
                    if (!field.empty() || wasQuoted) {
                        throw TranslationTable::ParseError(line, "a quote inside an unquoted field");
                    }
                    quoted = true;
                    wasQuoted = true;
                    break;
                case ',':
                    record.fields.push_back(std::move(field));
                    field.clear();
                    wasQuoted = false;
                    break;
                case '\r':
                    if (i < text.size() && text[i] == '\n') {
                        break;  // CR LF ends the line like LF
                    }
                    field += c;
                    break;
                case '\n':
                    ++line;
                    recordDone = true;
                    break;
                default:
                    // After the closing quote the field must end, so even a blank before the comma
                    // is refused.
                    if (wasQuoted) {
                        throw TranslationTable::ParseError(line, "text after a quoted field");
                    }
                    field += c;
                    break;
            }
        }
        // No comma follows the last field, so it is stored here; "a,b," therefore gives three
        // fields, the last one empty.
        record.fields.push_back(std::move(field));
        const bool blank = record.fields.size() == 1 && record.fields[0].empty();
        if (!blank) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

struct KindName {
    std::string_view name;
    RowKind kind;
};
constexpr std::array<KindName, 8> Kinds{{
    {"language", RowKind::Language},
    {"flag", RowKind::Flag},
    {"caption", RowKind::Caption},
    {"hint", RowKind::Hint},
    {"item", RowKind::Item},
    {"font", RowKind::Font},
    {"charset", RowKind::Charset},
    {"message", RowKind::Message},
}};

// The whole text must be the number: "12a", " 5" and "+5" fail, as does a value too large for int.
// A minus sign is accepted, so callers check the range themselves.
std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

struct CharsetName {
    std::string_view name;
    int value;
};
constexpr std::array<CharsetName, 19> CharsetNames{{
    {"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},      {"SYMBOL_CHARSET", 2},    {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128},    {"HANGEUL_CHARSET", 129},    {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},      {"TURKISH_CHARSET", 162}, {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},      {"ARABIC_CHARSET", 178},     {"BALTIC_CHARSET", 186},  {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},        {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
}};

}  // namespace

// Gives a reference even for a language out of range, hence the static empty string. With two
// cells, cell(2) is the second, while cell(0) and cell(3) are empty.
const std::string& TranslationRow::cell(int language) const {
    static const std::string none;
    if (language < 1 || language > static_cast<int>(cells.size())) {
        return none;
    }
    return cells[static_cast<std::size_t>(language - 1)];
}

TranslationTable::ParseError::ParseError(int lineNumber, const std::string& what)
    : std::runtime_error("translation table, line " + std::to_string(lineNumber) + ": " + what), line(lineNumber) {}

// Names must match exactly, capitals included; otherwise a number from 0 to 255 is taken.
// "EASTEUROPE_CHARSET" and "238" both give 238, while "256" and "-1" give nothing.
std::optional<int> CharsetValue(std::string_view text) {
    for (const CharsetName& entry : CharsetNames) {
        if (entry.name == text) {
            return entry.value;
        }
    }
    const auto number = parseInt(text);
    if (number && *number >= 0 && *number <= 255) {
        return number;
    }
    return std::nullopt;
}

TranslationTable TranslationTable::parse(std::string_view csv) {
    if (csv.substr(0, 3) == "\xEF\xBB\xBF") {
        csv.remove_prefix(3);  // a byte-order mark that an editor may have written
    }
    const std::vector<Record> records = splitRecords(csv);
    if (records.empty()) {
        throw ParseError(1, "the table is empty");
    }
    const Record& heading = records.front();
    if (heading.fields.size() < 3 || heading.fields[0] != "kind" || heading.fields[1] != "name") {
        throw ParseError(heading.line, "the first line must read kind,name followed by one code per language");
    }
    TranslationTable table;
    for (std::size_t c = 2; c < heading.fields.size(); ++c) {
        if (heading.fields[c].empty()) {
            throw ParseError(heading.line, "a language column without a code");
        }
        // Only the code is known yet; name and flag come from the language and flag rows below.
        table.languages_.push_back(Language{heading.fields[c], {}, {}});
    }
    const std::size_t languageCount = table.languages_.size();

    std::vector<std::string> seen;  // kind, name and item of every row, to refuse a row given twice
    for (auto record = records.begin() + 1; record != records.end(); ++record) {
        const int line = record->line;
        const std::vector<std::string>& fields = record->fields;
        // fields[0] needs no check, as splitRecords gives every record at least one field.
        const auto kind =
            std::find_if(Kinds.begin(), Kinds.end(), [&](const KindName& k) { return k.name == fields[0]; });
        if (kind == Kinds.end()) {
            throw ParseError(line, "unknown kind \"" + fields[0] + "\"");
        }
        if (fields.size() < 3) {
            throw ParseError(line, "a row needs a kind, a name and at least the first language's cell");
        }
        if (fields.size() > languageCount + 2) {
            throw ParseError(line, "more cells than languages");
        }
        TranslationRow row;
        row.kind = kind->kind;
        row.name = fields[1];
        row.line = line;
        row.cells.assign(fields.begin() + 2, fields.end());
        // Pads a short row with empty cells: with two languages, "caption,Label1,Tekst" gets an
        // empty second cell, which PlanLanguageChange skips.
        row.cells.resize(languageCount);

        const bool perLanguage = row.kind == RowKind::Language || row.kind == RowKind::Flag;
        // The two sides must be opposite, so equality is no fault and inequality is: a
        // per-language row with a name, or another row without one.
        if (perLanguage != row.name.empty()) {
            throw ParseError(line, perLanguage ? "language and flag rows take no name" : "the row names nothing");
        }
        if (row.cell(1).empty()) {
            throw ParseError(line, "the first language's cell is empty");
        }
        if (row.kind == RowKind::Item) {
            // Splits at the last colon, so the list name may itself hold colons: "List1:3" becomes
            // name "List1" and item 3. Without a colon the index stays empty, and that test comes
            // first.
            const auto colon = row.name.rfind(':');
            const auto index = colon == std::string::npos ? std::nullopt : parseInt(row.name.substr(colon + 1));
            if (!index || *index < 0 || colon == 0) {
                throw ParseError(line, "an item row names list:index");
            }
            row.item = *index;
            row.name.resize(colon);
        }
        if (row.kind == RowKind::Charset) {
            // Refusing bad cells here means that CharsetValue gives a number for each non-empty
            // charset cell of a parsed table.
            for (const std::string& cell : row.cells) {
                if (!cell.empty() && !CharsetValue(cell)) {
                    throw ParseError(line, "unknown character set \"" + cell + "\"");
                }
            }
        }
        if (row.kind == RowKind::Language) {
            for (std::size_t c = 0; c < languageCount; ++c) {
                if (row.cells[c].empty()) {
                    throw ParseError(line, "language " + table.languages_[c].code + " has no name");
                }
                table.languages_[c].name = row.cells[c];
            }
        }
        if (row.kind == RowKind::Flag) {
            for (std::size_t c = 0; c < languageCount; ++c) {
                table.languages_[c].flag = row.cells[c];
            }
        }
        // Built after the index was cut from the name, so "List1:3" and "List1:03" count as the
        // same row. Message names are compared in lower case because findMessage ignores case; two
        // spellings of one key would hide the second.
        std::string identity = std::string(kind->name) + '\n' +
                               (row.kind == RowKind::Message ? lower(row.name) : row.name) + '\n' +
                               std::to_string(row.item);
        if (std::find(seen.begin(), seen.end(), identity) != seen.end()) {
            throw ParseError(line, "\"" + fields[1] + "\" is given twice as " + fields[0]);
        }
        seen.push_back(std::move(identity));
        table.rows_.push_back(std::move(row));
    }
    // Checked after the loop because the language row may stand anywhere below the heading.
    for (const Language& language : table.languages_) {
        if (language.name.empty()) {
            throw ParseError(heading.line, "the table has no language row naming the languages");
        }
    }
    return table;
}

// Gives the first match or nullptr. The pointer leads into the table's own rows, so it must not
// outlive the table.
const TranslationRow* TranslationTable::findMessage(std::string_view key) const {
    const std::string wanted = lower(key);
    for (const TranslationRow& row : rows_) {
        if (row.kind == RowKind::Message && lower(row.name) == wanted) {
            return &row;
        }
    }
    return nullptr;
}

// Runs none of parse's checks: a key already present stays in front and findMessage keeps
// returning the older row. Missing cells are not padded, but cell() reads them as empty.
void TranslationTable::addMessage(std::string key, std::vector<std::string> cells) {
    TranslationRow row;
    row.kind = RowKind::Message;
    row.name = std::move(key);
    row.cells = std::move(cells);
    rows_.push_back(std::move(row));
}

}  // namespace tz::lang
