/*
 * Checks how a CSV text becomes a translation table and how a switch between two of its languages
 * becomes a plan of captions, hints, items and fonts. Most tests parse a small text of their own,
 * so they do not depend on the real translations; the last group reads the table built into the
 * program and compares it with the keys named in the sources. Languages are numbered from 1 in
 * cells and plans, but the list of languages and the stored setting count from 0.
 */
#include "lang/translation_table.h"
#include "lang/language_change.h"
#include "lang/message_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace tz::lang;

namespace {

// A small table in the program's format: quoting, a note, CR LF, a row that stops early, an empty cell.
constexpr char Fixture[] =
    "kind,name,pl,en\r\n"
    "# a note, with \"quotes\"\r\n"
    "language,,Polski,English\r\n"
    "flag,,:/flag_pl.svg,:/flag_gb.svg\r\n"
    "\r\n"
    "caption,Label1,\"   trzy spacje\",\"comma, and \"\"quote\"\"\"\r\n"
    "caption,Label2,1. P1,\r\n"
    "caption,Label3,Tylko polski\r\n"
    "hint,Label1,Podpowiedz,Hint\n"
    "item,ComboBox_Unit:1,kN - kilo niutony,kN - kilo newtons\n"
    "item,ComboBox_Unit:0,N   - Niutony,N   - newtons\n"
    "font,USBCOM_Status,MS Sans Serif,Tahoma\n"
    "charset,USBCOM_Status,ANSI_CHARSET,1\n"
    "charset,Label2,EASTEUROPE_CHARSET,\n"
    "message,IDS_1,\"Tekst\nw dwoch liniach\",Text\n";

TEST(TranslationTable, ReadsLanguagesRowsAndCellsAsWritten) {
    const TranslationTable table = TranslationTable::parse(Fixture);
    ASSERT_EQ(table.languageCount(), 2);
    EXPECT_EQ(table.languages()[0].code, "pl");
    EXPECT_EQ(table.languages()[0].name, "Polski");
    EXPECT_EQ(table.languages()[1].name, "English");
    EXPECT_EQ(table.languages()[1].flag, ":/flag_gb.svg");

    const auto& rows = table.rows();
    // The language and flag rows are kept among the rows, while the heading, the note and the
    // blank line are not. That makes rows[2] the caption of Label1.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[2].kind, RowKind::Caption);
    // cell() takes the language number, so 1 is Polish, whose entry in the list of languages is
    // [0].
    EXPECT_EQ(rows[2].cell(1), "   trzy spacje");
    EXPECT_EQ(rows[2].cell(2), "comma, and \"quote\"");
    EXPECT_EQ(rows[2].line, 6);
    EXPECT_EQ(rows[3].cell(2), "");
    // The row of Label3 ends after its Polish text, yet it has two cells, and the second reads as
    // empty.
    EXPECT_EQ(rows[4].cells.size(), 2u) << "a row that stops early has empty cells";
    EXPECT_EQ(rows[4].cell(2), "");
    // A language number past the last column gives an empty text and not an error, so a caller
    // sees the same result as for a missing translation.
    EXPECT_EQ(rows[4].cell(3), "") << "no such language";
    EXPECT_EQ(rows[6].kind, RowKind::Item);
    // The name cell ComboBox_Unit:1 is split at the colon into the control's name and the item's
    // index.
    EXPECT_EQ(rows[6].name, "ComboBox_Unit");
    EXPECT_EQ(rows[6].item, 1);
    // This stops the test on a null result, because the next line goes through the pointer. The
    // lookup ignores letter case.
    ASSERT_NE(table.findMessage("ids_1"), nullptr);
    EXPECT_EQ(table.findMessage("IDS_1")->cell(1), "Tekst\nw dwoch liniach");
    EXPECT_EQ(table.findMessage("IDS_2"), nullptr);
}

TEST(TranslationTable, RefusesWhatItCannotReadWithTheLine) {
    const std::string head = "kind,name,pl,en\nlanguage,,Polski,English\n";
    struct Case {
        const char* what;
        std::string csv;
        int line;
    };
    const Case cases[] = {
        {"empty", "", 1},
        {"no heading", "caption,Label1,a,b\n", 1},
        {"no language row", "kind,name,pl,en\ncaption,Label1,a,b\n", 1},
        {"unknown kind", head + "title,Label1,a,b\n", 3},
        {"more cells than languages", head + "caption,Label1,a,b,c\n", 3},
        {"no Polish", head + "caption,Label1,,b\n", 3},
        {"no name", head + "caption,,a,b\n", 3},
        {"item without index", head + "item,ComboBox_Unit,a,b\n", 3},
        {"item with a bad index", head + "item,ComboBox_Unit:x,a,b\n", 3},
        {"unknown character set", head + "charset,Label1,ANSI_CHARSET,KLINGON_CHARSET\n", 3},
        {"character set out of range", head + "charset,Label1,256\n", 3},
        {"quote not closed", head + "caption,Label1,\"a,b\n", 3},
        {"text after a quote", head + "caption,Label1,\"a\"b,c\n", 3},
        {"key twice", head + "message,IDS_1,a,b\nmessage,ids_1,c,d\n", 4},
        {"caption twice", head + "caption,Label1,a,b\ncaption,Label1,c,d\n", 4},
        {"language without a name", "kind,name,pl,en\nlanguage,,Polski,\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)TranslationTable::parse(c.csv);
            // This records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read without complaint";
        } catch (const TranslationTable::ParseError& e) {
            EXPECT_EQ(e.line, c.line) << e.what();
        }
    }
    // The same control may have a caption and a hint, and a key may be a caption's name too.
    EXPECT_NO_THROW((void)TranslationTable::parse(head + "caption,Label1,a,b\nhint,Label1,c,d\n"));
}

// Names must match in exact letter case, unlike message keys. Numbers are taken as written, but a
// negative one is refused here and 256 is refused by the parser test above.
TEST(TranslationTable, CharacterSetsByNameOrNumber) {
    EXPECT_EQ(CharsetValue("ANSI_CHARSET"), 0);
    EXPECT_EQ(CharsetValue("DEFAULT_CHARSET"), 1);
    EXPECT_EQ(CharsetValue("EASTEUROPE_CHARSET"), 238);
    EXPECT_EQ(CharsetValue("RUSSIAN_CHARSET"), 204);
    EXPECT_EQ(CharsetValue("238"), 238);
    EXPECT_EQ(CharsetValue("easteurope_charset"), std::nullopt);
    EXPECT_EQ(CharsetValue(""), std::nullopt);
    EXPECT_EQ(CharsetValue("-1"), std::nullopt);
}

// The arguments are the table, the active language and the wanted one. With two languages the
// wanted number must be 1 or 2, so both 0 and 3 give no plan, just as the active language does.
TEST(PlanLanguageChange, NothingForTheActiveLanguageOrOneTheTableDoesNotHave) {
    const TranslationTable table = TranslationTable::parse(Fixture);
    EXPECT_FALSE(PlanLanguageChange(table, 1, 1));
    EXPECT_FALSE(PlanLanguageChange(table, 2, 2));
    EXPECT_FALSE(PlanLanguageChange(table, 1, 0));
    EXPECT_FALSE(PlanLanguageChange(table, 1, 3));
}

TEST(PlanLanguageChange, LeavesOutEmptyCellsAndGathersItemsAndFontsPerControl) {
    const TranslationTable table = TranslationTable::parse(Fixture);

    const auto english = PlanLanguageChange(table, 1, 2);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->language, 2);
    // One caption is left of three: Label2 has an empty English cell and the row of Label3 stops
    // before it. An empty cell gives no entry, so it does not blank the control's text.
    ASSERT_EQ(english->captions.size(), 1u);
    EXPECT_EQ(english->captions[0].control, "Label1");
    EXPECT_EQ(english->captions[0].text, "comma, and \"quote\"");
    ASSERT_EQ(english->hints.size(), 1u);
    EXPECT_EQ(english->hints[0].text, "Hint");
    ASSERT_EQ(english->items.size(), 1u);
    EXPECT_EQ(english->items[0].control, "ComboBox_Unit");
    // The items keep the order of the rows, here index 1 before 0, and carry their index with
    // them. Code that applies them must go by the index and not by the position in this list.
    const std::vector<std::pair<int, std::string>> items{{1, "kN - kilo newtons"}, {0, "N   - newtons"}};
    EXPECT_EQ(english->items[0].items, items);
    ASSERT_EQ(english->fonts.size(), 1u) << "Label2 has no English character set";
    EXPECT_EQ(english->fonts[0].control, "USBCOM_Status");
    EXPECT_EQ(english->fonts[0].fontName, "Tahoma");
    // The cell holds the number 1, which is the value of DEFAULT_CHARSET, so the number and the
    // name lead to the same result.
    EXPECT_EQ(english->fonts[0].charset, DefaultCharset);

    const auto polish = PlanLanguageChange(table, 2, 1);
    ASSERT_TRUE(polish);
    EXPECT_EQ(polish->captions.size(), 3u);
    // Font and charset rows of one control are joined into one entry: USBCOM_Status has both rows
    // and Label2 has a charset row alone.
    ASSERT_EQ(polish->fonts.size(), 2u);
    EXPECT_EQ(polish->fonts[1].control, "Label2");
    EXPECT_EQ(polish->fonts[1].fontName, "") << "no font row: the name stays";
    EXPECT_EQ(polish->fonts[1].charset, EastEuropeCharset);
}

// Adding a language takes a column in the text and no change in the code. Rows that stop early
// leave the German cell empty, so of the two captions just Button_Refresh gets into the plan.
TEST(PlanLanguageChange, AThirdLanguageIsOnlyAColumn) {
    const TranslationTable table = TranslationTable::parse(
        "kind,name,pl,en,de\n"
        "language,,Polski,English,Deutsch\n"
        "flag,,:/flag_pl.svg,:/flag_gb.svg,:/flag_de.svg\n"
        "caption,Button_Refresh,Odswiez,Refresh,Aktualisieren\n"
        "caption,Label2,1. P1\n"
        "message,IDS_42,Polaczony,Connected\n");
    ASSERT_EQ(table.languageCount(), 3);
    EXPECT_EQ(table.languages()[2].name, "Deutsch");
    const auto german = PlanLanguageChange(table, 2, 3);
    ASSERT_TRUE(german);
    ASSERT_EQ(german->captions.size(), 1u);
    EXPECT_EQ(german->captions[0].text, "Aktualisieren");
    // The setting counts from 0, so the stored 2 stands for language number 3.
    EXPECT_EQ(LanguageIndexFromSetting(2, 3), 2) << "the settings file can name it";
}

// A stored value from 0 to count - 1 is used as it is. Any other value tried here gives index 1,
// the second language: with two languages 2 gives 1, but with three it is valid and stays 2.
TEST(LanguageIndexFromSetting, ReadsTheStoredFlagAsTheListIndex) {
    struct Case {
        int stored;
        int count;
        int index;
    };
    const Case cases[] = {{0, 2, 0}, {1, 2, 1}, {2, 2, 1}, {-1, 2, 1}, {1000, 2, 1},
                          {0, 3, 0}, {1, 3, 1}, {2, 3, 2}, {3, 3, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageIndexFromSetting(c.stored, c.count), c.index) << c.stored << " of " << c.count;
    }
}

// The compiled-in table of the program.

TEST(BuiltInTranslations, HasPolishAndEnglishAndAPolishTextInEveryRow) {
    const auto table = BuiltInTranslations();
    ASSERT_EQ(table->languageCount(), 2);
    EXPECT_EQ(table->languages()[0].name, "Polski");
    EXPECT_EQ(table->languages()[1].name, "English");
    EXPECT_EQ(table->languages()[0].flag, ":/flag_pl.svg");
    EXPECT_EQ(table->languages()[1].flag, ":/flag_gb.svg");
    // Polish is the one language that may not be empty, because the translator falls back to it
    // when another text is missing.
    for (const TranslationRow& row : table->rows()) {
        EXPECT_FALSE(row.cell(1).empty()) << "line " << row.line;
    }
    EXPECT_FALSE(MessageTexts().empty());
}

// This reads the program's sources as plain text and collects each quoted key of the form IDS_ and
// digits. A key in a comment counts as well if it is in quotes, while one put together at run time
// is not noticed.
TEST(BuiltInTranslations, HoldsEveryMessageKeyThatTheProgramLooksUp) {
    const auto table = BuiltInTranslations();
    // The pattern itself contains a closing parenthesis followed by a quote, which would end a
    // plain raw string, hence the delimiter re. The group leaves the quotes out of the key.
    const std::regex key(R"re("(IDS_[0-9]+)")re");
    std::set<std::string> used;
    // TZ_SOURCE_DIR must be defined as a string literal, since it is joined to "/src" by the
    // compiler. If the folder does not exist, the iterator throws and the test fails.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TZ_SOURCE_DIR "/src")) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        // The text needs a name of its own, because the regex iterator and its matches point into
        // it for as long as the loop runs.
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), key), end; it != end; ++it) {
            used.insert((*it)[1].str());
        }
    }
    // Without this check a scan that found no key would let the loop below pass without testing
    // anything.
    ASSERT_FALSE(used.empty());
    for (const std::string& k : used) {
        EXPECT_NE(table->findMessage(k), nullptr) << k << " is looked up but has no row in translations.csv";
    }
}

}  // namespace
