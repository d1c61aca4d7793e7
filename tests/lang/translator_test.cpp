/*
 * Checks the object that hands out message texts in the active language, looked up by key. It
 * starts in Polish, a call switches the language, and later lookups use the new one, so the order
 * of calls within a test matters. An empty translation falls back to Polish, and an unknown key
 * gives an empty text. The second half covers texts that depend on a count, where a rule for each
 * language picks the form and the count is put into it.
 */
#include "lang/translator.h"

#include <gtest/gtest.h>

#include <array>

using tz::lang::MessageText;
using tz::lang::Translator;

namespace {

// QString compares a null string equal to an empty one, so these checks hold for either kind of
// empty result.
TEST(GetTextOrDefault, FindsKeysWhateverTheirLetterCaseAndGivesEmptyForUnknownKeys) {
    Translator t;
    EXPECT_EQ(t.GetTextOrDefault("IDS_47"), QStringLiteral("Parametry przekaznikow zapisane"));
    EXPECT_EQ(t.GetTextOrDefault("ids_47"), t.GetTextOrDefault("IDS_47"));
    EXPECT_EQ(t.GetTextOrDefault("iDs_38"), QStringLiteral("Rozłączony"));
    EXPECT_EQ(t.GetTextOrDefault("IDS_99"), QString());
    EXPECT_EQ(t.GetTextOrDefault(""), QString());
}

TEST(GetTextOrDefault, EveryKeyInEnglish) {
    const std::pair<const char*, const char*> rows[] = {
        {"IDS_38", "Disconnected"},
        {"IDS_41", "No connection"},
        {"IDS_42", "Connected"},
        {"IDS_43", "Connected to TZ480K"},
        {"IDS_46", "Connected to TZ480K ver."},
        {"IDS_47", "PK outputs settings saved"},
        {"IDS_48", "Measurements setting saved"},
        {"IDS_49", "RS485 settings saved"},
        {"IDS_50", "MIN/MAX value reset"},
        {"IDS_51", "Factory settings restored"},
        {"IDS_56", "Wrong character or improper uses a comma (try \",\" instead of \".\")"},
        {"IDS_57", "Parameter error"},
        {"IDS_68", "Restore factory settings?"},
        {"IDS_69", "Settings"},
    };
    Translator t;
    // If the switch failed, each row below would be compared with a Polish text, so the test stops
    // here.
    ASSERT_TRUE(t.setActiveLanguage(Translator::English));
    for (const auto& [key, english] : rows) {
        SCOPED_TRACE(key);
        // The expected texts are UTF-8 in the source, while the keys are plain ASCII, for which
        // Latin-1 gives the same characters.
        EXPECT_EQ(t.GetTextOrDefault(QString::fromLatin1(key)), QString::fromUtf8(english));
    }
}

TEST(GetTextOrDefault, AnEmptyEnglishTextFallsBackToPolish) {
    // A table of one row, in the order key, Polish, English, takes the place of the built-in one.
    // It is static and so outlives the translator.
    static constexpr std::array<MessageText, 1> table{{{"IDS_1", "Tylko po polsku", ""}}};
    Translator t(nullptr, table);
    t.setActiveLanguage(Translator::English);
    EXPECT_EQ(t.GetTextOrDefault("ids_1"), QStringLiteral("Tylko po polsku"));
}

// The result tells whether the language changed, so a caller can skip redrawing on false. Refused
// numbers leave the state alone: after 3 and 0 the switch to English still counts as a change.
TEST(ActiveLanguage, StartsInPolishAndIgnoresTheActiveOrUnknownLanguage) {
    Translator t;
    EXPECT_EQ(t.ActiveLanguage(), Translator::Polish);
    EXPECT_FALSE(t.setActiveLanguage(Translator::Polish));
    EXPECT_FALSE(t.setActiveLanguage(3));
    EXPECT_FALSE(t.setActiveLanguage(0));
    EXPECT_TRUE(t.setActiveLanguage(Translator::English));
    EXPECT_EQ(t.ActiveLanguage(), Translator::English);
}

}  // namespace

namespace {

// In Polish, form 0 is for exactly 1, form 1 for numbers that end in 2 to 4 except 12 to 14, and
// form 2 for the rest. So 22 gives 1, but 21 and 112 give 2. The sign does not matter, as -3 gives
// the same form as 3. English has form 0 for 1 and form 1 for the other counts, 0 included.
TEST(PluralForm, PolishOneFewManyAndEnglishOneOther) {
    struct Case {
        long long n;
        int polish;
        int english;
    };
    const Case cases[] = {{0, 2, 1},  {1, 0, 0},  {2, 1, 1},  {4, 1, 1},   {5, 2, 1},   {11, 2, 1}, {12, 2, 1},
                          {14, 2, 1}, {21, 2, 1}, {22, 1, 1}, {104, 1, 1}, {112, 2, 1}, {-3, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(tz::lang::PluralForm(Translator::Polish, c.n), c.polish) << c.n;
        EXPECT_EQ(tz::lang::PluralForm(Translator::English, c.n), c.english) << c.n;
    }
}

TEST(GetPluralText, TheSkippedLinesOfTheRunsFileInBothLanguages) {
    Translator t;
    const std::pair<long long, const char*> polish[] = {{1, "Pominięto 1 uszkodzony wiersz pliku serii r.csv"},
                                                        {3, "Pominięto 3 uszkodzone wiersze pliku serii r.csv"},
                                                        {5, "Pominięto 5 uszkodzonych wierszy pliku serii r.csv"},
                                                        {13, "Pominięto 13 uszkodzonych wierszy pliku serii r.csv"}};
    for (const auto& [n, text] : polish) {
        // The count is already in the text when it comes back, so this arg() fills the place that
        // is left, the file name. The count 13 ends in 3 but takes the form of 5.
        EXPECT_EQ(t.GetPluralText(QStringLiteral("IDS_168"), n).arg(QStringLiteral("r.csv")), QString::fromUtf8(text));
    }
    ASSERT_TRUE(t.setActiveLanguage(Translator::English));
    EXPECT_EQ(t.GetPluralText(QStringLiteral("IDS_168"), 1).arg(QStringLiteral("r.csv")),
              QStringLiteral("1 damaged line of the runs file r.csv passed over"));
    EXPECT_EQ(t.GetPluralText(QStringLiteral("IDS_168"), 2).arg(QStringLiteral("r.csv")),
              QStringLiteral("2 damaged lines of the runs file r.csv passed over"));
    // A text of one form serves every count.
    EXPECT_EQ(t.GetPluralText(QStringLiteral("IDS_47"), 3), t.GetTextOrDefault(QStringLiteral("IDS_47")));
}

}  // namespace
