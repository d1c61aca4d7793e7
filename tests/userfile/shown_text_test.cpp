#include "userfile/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tz::userfile {
namespace {

TEST(ShownText, ControlCharactersAreEscapedAndLongTextCut) {
    struct Case {
        std::string in;
        std::size_t limit;
        std::string out;
    };
    const Case cases[] = {
        {"P1=12.5", EchoLimit, "P1=12.5"},
        // A window title change and a screen clear reach the terminal as text.
        {"\x1B]0;owned\x07", EchoLimit, "\\e]0;owned\\x07"},
        {"\x1B[2J=1", EchoLimit, "\\e[2J=1"},
        {"a\tb\rc\nd\x7F", EchoLimit, "a\\tb\\rc\\nd\\x7F"},
        {std::string("nul\0byte", 8), EchoLimit, "nul\\x00byte"},
        // UTF-8 stays as it is and counts as one character; C1 controls and broken UTF-8 are escaped.
        {"Zażółć", 6, "Zażółć"},
        {"Zażółć!", 6, "Zażółć..."},
        {"\xC2\x9B"
         "2J",
         EchoLimit, "\\xC2\\x9B2J"},
        {"\xFF\xC3", EchoLimit, "\\xFF\\xC3"},
        {"\xE2\x82", EchoLimit, "\\xE2\\x82"},
        {"C:\\data\\rig.ini", EchoLimit, "C:\\data\\rig.ini"},
        {std::string(100, 'x'), EchoLimit, std::string(80, 'x') + "..."},
        {std::string(80, 'x'), EchoLimit, std::string(80, 'x')},
        {std::string(200, '\x1B'), std::string::npos,
         [] {
             std::string all;
             for (int i = 0; i < 200; ++i) {
                 all += "\\e";
             }
             return all;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownText(c.in, c.limit), c.out) << c.in;
    }
}

TEST(ShownText, ATenMegabyteLineIsShownShort) {
    const std::string line(10 * 1024 * 1024, 'y');
    EXPECT_EQ(ShownText(line).size(), EchoLimit + 3);
}

}  // namespace
}  // namespace tz::userfile
