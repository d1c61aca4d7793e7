/*
 * Runs a Qt event loop until a stop request or the optional duration ends it, calling tick at a
 * fixed interval. Configuration messages reach takeConfiguration through the handler set in the
 * constructor, so the decimals and the rated capacity follow the meter both during
 * readConfiguration and while run is waiting.
 */
#include "cli/run_loop.h"

#include "config/config_message.h"

#include <QEventLoop>
#include <QTimer>

namespace tz::cli {

RunLoop::RunLoop(MeterSession& session, Context& context) : session_(&session), context_(context) {
    session_->setConfigurationHandler([this](const MeterSession::Message& message) { takeConfiguration(message); });
}

RunLoop::~RunLoop() {
    // The handler captures this, so it must go before the object does; session_ is tested because
    // it can be null by then.
    if (session_) {
        session_->setConfigurationHandler(nullptr);
    }
}

void RunLoop::takeConfiguration(const MeterSession::Message& message) {
    const auto config = config::DecodeConfigMessage(message);
    if (!config) {
        return;
    }
    // A byte beyond the list's bound leaves the list, and so the decimals, as they were.
    if (const auto item = config::ListSelection(*config, config::Parameter::DP)) {
        decimalsItem_ = *item;
    }
    decimalPlaces_ = config::DecimalPlacesOf(decimalsItem_);
    ratedCapacity_ = static_cast<double>(config->trA);
}

bool RunLoop::readConfiguration() {
    if (session_->readConfiguration(context_.answerTimeout)) {
        return true;
    }
    context_.err << "tz480k: the meter did not send its configuration within "
                 << context_.answerTimeout.count() / 1000.0 << " s\n";
    return false;
}

void RunLoop::run(std::optional<std::chrono::milliseconds> duration, std::chrono::milliseconds tickInterval,
                  const std::function<void()>& tick) {
    QEventLoop loop;
    // The lambda and tick are bound to this local object, so their connections end with run and a
    // second run does not handle events twice.
    QObject guard;
    QObject::connect(&context_.stop, &StopRequest::requested, &loop, &QEventLoop::quit);
    QObject::connect(session_.data(), &MeterSession::stateChanged, &guard, [this](LinkState state) {
        if (state == LinkState::Connected) {
            context_.err << "tz480k: the meter is back\n";
            // Its decimals may have changed meanwhile.
            const std::uint8_t request[] = {device::CmdReadConfig};
            (void)session_->send(request);
        } else {
            meterWentAway_ = true;
            context_.err << "tz480k: the meter went away; waiting for it to come back\n";
        }
    });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(tickInterval);
    QObject::connect(&ticker, &QTimer::timeout, &guard, tick);
    ticker.start();
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (duration) {
        end.start(*duration);
    }
    // A stop requested before the connection above was made would go unnoticed without this test,
    // since its signal has already passed and exec would start waiting.
    if (!context_.stop.isRequested()) {
        loop.exec();
    }
}

}  // namespace tz::cli
