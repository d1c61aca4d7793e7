#pragma once

// The text of an initialisation file, looked up and changed in memory with the Windows private-profile
// rules. Kept apart from the file access so the rules can be checked without touching a disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tz::inifile {

// The value of `key` in `section`: blanks around it dropped and one pair of matching single or double
// quotes removed. Names match without regard to ASCII letter case; of duplicate sections or keys the
// first one counts. nullopt when the section or the key is not there.
[[nodiscard]] std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                                        std::string_view key);

// A decimal integer with an optional sign, or a hexadecimal one after "0x", "0X" or "$". Hexadecimal
// values take the 32-bit pattern (0xFFFFFFFF is -1), as the Delphi integer reader did. nullopt for
// anything else: empty text, words, trailing characters, values beyond 32 bits.
[[nodiscard]] std::optional<std::int32_t> ParseInteger(std::string_view value);

// `text` with `key` in `section` set to `value`. An existing key keeps its place and everything on its
// line up to the value; a new key follows the last key of its section; a new section goes at the end.
// New lines use the line end the text already uses, CR LF when it has none. Every other byte stays.
// The caller guarantees that the names and the value hold no line break.
[[nodiscard]] std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                                    std::string_view value);

}  // namespace tz::inifile
