#pragma once

namespace tz::device {

// What the console-event handler of ShutdownSignals does with one event (CTRL_C_EVENT, CTRL_BREAK_EVENT,
// CTRL_CLOSE_EVENT, ...), on the thread Windows calls it on; true when the event was taken. Tests call it
// where no console can send events (Wine without a terminal).
bool TakeConsoleEvent(unsigned long event);

}  // namespace tz::device
