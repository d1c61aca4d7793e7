/*
 * Serves the message texts from a constant table built into the code, so nothing is read or parsed
 * at run time. MessageTexts hands out a view of the table itself, not a copy, and the view stays
 * valid for the whole run.
 */
#include "lang/message_texts.h"

#include <array>

namespace tz::lang {

namespace {
// Each row is key, Polish, English; the three have one type, so swapped texts would compile
// unnoticed. The 18 must follow the number of rows: a surplus row does not compile, while a
// missing one leaves an empty entry at the end.
constexpr std::array<MessageText, 18> Texts{{
    {"IDS_38", "Rozłączony", "Disconnected"},
    {"IDS_41", "Brak polaczenia", "No connection"},
    {"IDS_42", "Polaczony", "Connected"},
    {"IDS_43", "Polaczono z TZ480K", "Connected to TZ480K"},
    {"IDS_46", "Polaczono z TZ480K ver.", "Connected to TZ480K ver."},
    {"IDS_47", "Parametry przekaznikow zapisane", "PK outputs settings saved"},
    {"IDS_48", "Konfiguracja pomiarow zapisana", "Measurements setting saved"},
    {"IDS_49", "Konfiguracja RS485 zapisana", "RS485 settings saved"},
    {"IDS_50", "Wartosc MIN/MAX zresetowana", "MIN/MAX value reset"},
    {"IDS_51", "Dane fabryczne przywrocone", "Factory settings restored"},
    {"IDS_56", "Zbyt duza/mala wartosc parametru lub użyto niewlasciwego znaku przecinka",
     "Wrong character or improper uses a comma (try \",\" instead of \".\")"},
    {"IDS_57", "Blad parametru", "Parameter error"},
    {"IDS_68", "Przywrocic ustawienia fabryczne?", "Restore factory settings?"},
    {"IDS_69", "Ustawienia", "Settings"},
    // Data acquisition: the log file could not be used; %1 is the file, %2 the system's reason.
    {"IDS_70", "Nie mozna otworzyc pliku danych %1: %2", "Cannot open the data file %1: %2"},
    {"IDS_71", "Blad zapisu do pliku danych %1: %2", "Cannot write to the data file %1: %2"},
    {"IDS_72", "Nie podano nazwy pliku danych", "No data file name given"},
    {"IDS_73", "Plik danych %1 zostal usuniety w trakcie zapisu", "The data file %1 was deleted while recording"},
}};
}  // namespace

std::span<const MessageText> MessageTexts() { return Texts; }

}  // namespace tz::lang
