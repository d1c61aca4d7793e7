/*
 * Runs a callback when the Windows session ends. The constructor installs a filter on the
 * application, which sees native messages before Qt does; the filter agrees to the query and calls
 * onEnd_ at the confirmed end. An application object must therefore exist before a SessionEnd is
 * made.
 */
#include "app/session_end.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace tz::app {

struct SessionEnd::Watch final : QAbstractNativeEventFilter {
    explicit Watch(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        if (eventType != "windows_generic_MSG" || message == nullptr) {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            // The program never holds the session up: nothing it has is lost by ending.
            *result = TRUE;
            return true;
        }
        // wParam is FALSE when the end was called off. Each top-level window gets this message, so
        // ended_ keeps the callback to one run.
        if (msg->message == WM_ENDSESSION && msg->wParam == TRUE && !ended_) {
            ended_ = true;
            if (onEnd_) {
                onEnd_();
            }
            *result = 0;
            return true;
        }
        return false;
    }

    std::function<void()> onEnd_;
    bool ended_ = false;
};

SessionEnd::SessionEnd(std::function<void()> onEnd) : watch_(std::make_unique<Watch>(std::move(onEnd))) {
    QCoreApplication::instance()->installNativeEventFilter(watch_.get());
}

SessionEnd::~SessionEnd() {
    // The application object may be destroyed first, and then there is nothing to remove the
    // filter from.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(watch_.get());
    }
}

}  // namespace tz::app
