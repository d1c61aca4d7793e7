#pragma once

// One program per user's desktop. The first start listens on a local socket named after the user and the
// desktop; a later start hands its file (or, without one, the wish to see the window) to it and ends, so that
// one program alone talks to the meter and writes the runs file.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace tz::app {

// The local socket's name for this user and desktop: on Linux a path in the user's runtime folder when
// there is one (no other user can reach it there), else a name with the user in it; on Windows a pipe name.
// `desktop` tells desktops of one user apart (see DesktopIdentity).
[[nodiscard]] QString InstanceServerName(const QString& desktop);

// The user and the desktop this program shows on: the user name, and on Linux the display (X or Wayland),
// on Windows the session.
[[nodiscard]] QString DesktopIdentity();

enum class HandOver {
    Taken,      // a running program took the request; `answer` holds what it says
    NoProgram,  // nobody listens under the name
    NoAnswer,   // something listens but did not take the request in time
};

// Asks the program listening under `server` to open `file` (an absolute path) in a review window, or with
// an empty `file` to show its window. `answer`: the running program's reply, the title of the window it shows.
[[nodiscard]] HandOver HandToRunningProgram(const QString& server, const QString& file, QString& answer,
                                            int timeoutMs = 5000);

// The listening side, in the program that runs first.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    // `open` is called with the file a later start handed over (empty: show the window) and returns the title
    // of the window that shows it, which goes back to the later start.
    using Request = std::function<QString(const QString& file)>;

    explicit InstanceServer(Request request, QObject* parent = nullptr);

    enum class Start {
        Listening,     // this program is the one
        OtherProgram,  // another program answers under the name (it started at the same moment)
        Failed,        // no socket could be made (told in errorText)
    };
    // Listens under `name`. A name whose socket nobody answers on is what a program that ended without
    // cleaning up left behind: removed, and only then.
    [[nodiscard]] Start start(const QString& name);
    [[nodiscard]] QString errorText() const;

private:
    void take();

    Request request_;
    QLocalServer* server_ = nullptr;
    std::unique_ptr<QLockFile> lock_;  // Windows: held while this program is the one
};

}  // namespace tz::app
