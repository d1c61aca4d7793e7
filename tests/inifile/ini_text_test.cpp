/*
 * Checks an INI text library through three functions: one reads a number from a value, one finds a
 * value by section and key, and one returns a text with a value changed or added. The first three
 * tests run tables of cases or single calls against fixed texts, and the edit table compares whole
 * texts, so a stray change to a neighbouring line fails as well. Reading and writing have to agree
 * on what a section, a key and a line end are; the last test ties them together by reading back
 * what was written.
 */
#include "inifile/ini_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tz::inifile {
namespace {

// An expected value of nullopt means that the text is refused as a whole; a number is not salvaged
// from its start, so "12abc" does not give 12.
struct IntegerCase {
    std::string_view text;
    std::optional<std::int32_t> expected;
};

// Decimal texts must fit a signed 32-bit number, while hexadecimal ones may use all 32 bits and
// keep the bit pattern, so $FFFFFFFF is -1 though 2147483648 is refused. The limit is on the value
// and not on the digit count: 0x00000000FF has ten digits and still gives 255. Leading zeros do
// not mean octal, and a sign is accepted before decimal digits but not before 0x.
TEST(ParseIntegerTest, AcceptsDecimalAndHexFormsOnly) {
    const IntegerCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0x1", 1},
        {"0X1f", 31},
        {"$1F", 31},
        {"0x7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1},
        {"0x00000000FF", 255},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x100000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"true", std::nullopt},
        {"yes", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"0x1G", std::nullopt},
        {"-0x1", std::nullopt},
        {"--1", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.expected) << "text: \"" << c.text << "\"";
    }
}

// The last line has no line end on purpose, so that the lookup of Name in Other also covers a
// value that ends with the text. The section [options] comes back as [ OPTIONS ], which differs in
// case and inner blanks but counts as the same name.
constexpr std::string_view Sample =
    "; written by hand\r\n"
    "Stray=before any section\r\n"
    "[General]\r\n"
    "Name=outer\r\n"
    "\r\n"
    "  [options]  \r\n"
    "  SaveDate =  1  \r\n"
    "\tLanguage\t=\t0x1\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "Lone=\"\r\n"
    "Empty=\r\n"
    "Blank=   \r\n"
    "; Commented=1\r\n"
    "# Hashed=1\r\n"
    "NoEquals\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Inline=5 ; note\r\n"
    "Eq=a=b\r\n"
    "[ OPTIONS ]\r\n"
    "Second=2\r\n"
    "[Other]\r\n"
    "Name=other";

struct LookupCase {
    std::string_view section;
    std::string_view key;
    std::optional<std::string_view> expected;
};

// Names match in any letter case, and blanks around names and values are dropped. A matching pair
// of quotes is removed after that, which is how "  spaced  " keeps its inner blanks; a lone or
// mismatched quote stays in the value. The line is split at its first equals sign, so Eq gives
// a=b, and a semicolon after a value belongs to the value.
TEST(FindValueTest, FollowsPrivateProfileLookupRules) {
    const LookupCase cases[] = {
        {"Options", "SaveDate", "1"},
        {"OPTIONS", "savedate", "1"},
        {"options", "LANGUAGE", "0x1"},
        {"Options", "Quoted", "  spaced  "},
        {"Options", "Single", "x"},
        {"Options", "Mismatched", "\"x'"},
        {"Options", "Lone", "\""},
        {"Options", "Empty", ""},
        {"Options", "Blank", ""},
        {"Options", "Commented", std::nullopt},
        {"Options", "Hashed", std::nullopt},
        {"Options", "NoEquals", std::nullopt},
        {"Options", "Dup", "first"},
        {"Options", "Inline", "5 ; note"},
        {"Options", "Eq", "a=b"},
        // Only the first of duplicate sections counts.
        {"Options", "Second", std::nullopt},
        {"General", "Name", "outer"},
        {"General", "SaveDate", std::nullopt},
        {"Other", "Name", "other"},
        {"General", "Stray", std::nullopt},
        {"Missing", "Name", std::nullopt},
    };
    // The comparison tells a key with an empty value, which gives "", from a key that is not
    // there, which gives nullopt. Callers can use that difference to apply a default.
    for (const LookupCase& c : cases) {
        EXPECT_EQ(FindValue(Sample, c.section, c.key), c.expected) << c.section << " / " << c.key;
    }
}

TEST(FindValueTest, ReadsLfFilesAndSkipsAByteOrderMark) {
    EXPECT_EQ(FindValue("[Options]\nA=1\nB=2\n", "Options", "B"), "2");
    // The mark is three bytes in front of the bracket. If they were not skipped, the first line
    // would not start with a bracket and its section would not be found.
    EXPECT_EQ(FindValue("\xEF\xBB\xBF[Options]\r\nA=1\r\n", "Options", "A"), "1");
    EXPECT_EQ(FindValue("", "Options", "A"), std::nullopt);
}

// The section is not a field, because the loop passes Options for each case. The before and after
// fields hold complete texts, line ends included.
struct EditCase {
    std::string_view name;
    std::string_view before;
    std::string_view key;
    std::string_view value;
    std::string_view after;
};

// A replaced value takes the blanks or quotes around the old one with it, but the key's spelling
// and the spacing before the value stay. A new key goes behind the last key of the first matching
// section, or right behind the heading if there is none. Added lines copy the line end in use, and
// CR LF serves where the text has none: "[Options]\nA=1" becomes "[Options]\nA=1\nB=2\n", while an
// empty text gets CR LF.
TEST(WithValueTest, ChangesOnlyWhatTheWriteNeeds) {
    const EditCase cases[] = {
        {"replace keeps spelling and spacing", "[options]\r\n  savedate = 0  \r\nX=1\r\n", "SaveDate", "1",
         "[options]\r\n  savedate = 1\r\nX=1\r\n"},
        {"replace quoted value", "[Options]\r\nB=\"old\"\r\n", "B", "new", "[Options]\r\nB=new\r\n"},
        {"replace with empty", "[Options]\r\nB=old\r\n", "B", "", "[Options]\r\nB=\r\n"},
        {"first duplicate key is replaced", "[Options]\r\nB=1\r\nB=1\r\n", "B", "2", "[Options]\r\nB=2\r\nB=1\r\n"},
        {"new key after last key, before closing comment and blank",
         "[Options]\r\nA=1\r\n; about Other\r\n\r\n[Other]\r\nC=3\r\n", "B", "2",
         "[Options]\r\nA=1\r\nB=2\r\n; about Other\r\n\r\n[Other]\r\nC=3\r\n"},
        {"new key in section without keys", "[Options]\r\n;B=1\r\n[Other]\r\n", "B", "2",
         "[Options]\r\nB=2\r\n;B=1\r\n[Other]\r\n"},
        {"new key into first duplicate section", "[Options]\r\nA=1\r\n[Options]\r\nZ=9\r\n", "B", "2",
         "[Options]\r\nA=1\r\nB=2\r\n[Options]\r\nZ=9\r\n"},
        {"new key after unterminated last line", "[Options]\nA=1", "B", "2", "[Options]\nA=1\nB=2\n"},
        {"new section at end", "[Other]\r\nC=3\r\n", "B", "2", "[Other]\r\nC=3\r\n\r\n[Options]\r\nB=2\r\n"},
        {"new section after blank line, LF file", "[Other]\nC=3\n\n", "B", "2", "[Other]\nC=3\n\n[Options]\nB=2\n"},
        {"new section after unterminated line", "[Other]\nC=3", "B", "2", "[Other]\nC=3\n\n[Options]\nB=2\n"},
        // A CR alone ends no line: the reader would take the new key for the end of the last line.
        {"new key after last line ending in a lone CR", "[Options]\nA=1\r", "B", "2", "[Options]\nA=1\r\nB=2\n"},
        {"new section after last line ending in a lone CR", "[Other]\r\nC=3\r", "B", "2",
         "[Other]\r\nC=3\r\n\r\n[Options]\r\nB=2\r\n"},
        {"empty text gets CR LF", "", "B", "2", "[Options]\r\nB=2\r\n"},
        {"text without line end gets CR LF", "; note", "B", "2", "; note\r\n\r\n[Options]\r\nB=2\r\n"},
    };
    for (const EditCase& c : cases) {
        EXPECT_EQ(WithValue(c.before, "Options", c.key, c.value), c.after) << c.name;
    }
}

TEST(WithValueTest, WrittenValueReadsBack) {
    std::string text;
    text = WithValue(text, "Options", "FileName", "/home/user/data 1.csv");
    text = WithValue(text, "Options", "Language", "0");
    text = WithValue(text, "Options", "FileName", "x.csv");
    EXPECT_EQ(FindValue(text, "options", "filename"), "x.csv");
    EXPECT_EQ(FindValue(text, "Options", "Language"), "0");
    // FileName was written twice but stays the first key, since the second write replaces its
    // value in place and does not append a line.
    EXPECT_EQ(text, "[Options]\r\nFileName=x.csv\r\nLanguage=0\r\n");
}

}  // namespace
}  // namespace tz::inifile
