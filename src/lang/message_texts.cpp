#include "lang/message_texts.h"

#include <array>

namespace tz::lang {

namespace {
constexpr std::array<MessageText, 14> Texts{{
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
}};
}  // namespace

std::span<const MessageText> MessageTexts() { return Texts; }

}  // namespace tz::lang
