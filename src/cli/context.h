#pragma once

#include "device/hid_backend.h"
#include "numtext/number_text.h"

#include <QObject>

#include <chrono>
#include <ostream>
#include <string>

namespace tz::cli {

// Raised by SIGINT, SIGTERM and SIGHUP in the program (and by tests): the running command ends cleanly.
class StopRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void request() {
        requested_ = true;
        Q_EMIT requested();
    }
    [[nodiscard]] bool isRequested() const { return requested_; }

Q_SIGNALS:
    void requested();

private:
    bool requested_ = false;
};

// What a command works with, handed in by main (or by a test).
struct Context {
    device::HidBackend& backend;
    std::ostream& out;  // data
    std::ostream& err;  // messages
    numtext::Separators separators;
    StopRequest& stop;
    bool outIsTerminal = false;
    bool errIsTerminal = false;
    // How long the meter may take to answer a command.
    std::chrono::milliseconds answerTimeout{3000};
    // The window program's settings file: the log and the runs file it names are never written over (empty:
    // none known).
    std::string windowSettings = {};
};

}  // namespace tz::cli
