/*
 * Draws two plain-text panels side by side and an alert strip laid over the first. Panel texts go
 * straight to their labels and are announced by panelsChanged, while each alert source keeps its
 * own text in alerts_, from which the strip's line is rebuilt. Layout is manual: resizeEvent sets
 * all the geometry.
 */
#include "app/window/status_bar.h"

#include "widgets/alert_strip.h"

#include <QLabel>
#include <QResizeEvent>
#include <QStringList>

#include <algorithm>

namespace tz::app {

PanelStatusBar::PanelStatusBar(QWidget* parent) : QWidget(parent) {
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        panels_[i] = label;
    }
    alert_ = new widgets::AlertStrip(this);
    alert_->setObjectName(QStringLiteral("StatusBarAlert"));
    alert_->setWordWrap(false);
    alert_->setMargin(0);
    alert_->setIndent(3);
}

void PanelStatusBar::setAlert(const QString& text, AlertSource source) {
    // Each source writes only its own slot, so taking back one failure leaves the other's text
    // standing.
    alerts_[static_cast<std::size_t>(source)] = text;
    QStringList shown;
    for (const QString& a : alerts_) {
        if (!a.isEmpty()) {
            shown << a;
        }
    }
    alert_->setAlert(shown.join(QStringLiteral("  |  ")));
    alert_->raise();
}

QString PanelStatusBar::alert() const {
    return alert_->isHidden() ? QString() : alert_->text();
}

void PanelStatusBar::setPanelText(int panel, const QString& text) {
    if (panel < 0 || panel >= static_cast<int>(panels_.size())) {
        return;
    }
    panels_[static_cast<std::size_t>(panel)]->setText(text);
    Q_EMIT panelsChanged();
}

QString PanelStatusBar::panelText(int panel) const {
    if (panel < 0 || panel >= static_cast<int>(panels_.size())) {
        return {};
    }
    return panels_[static_cast<std::size_t>(panel)]->text();
}

void PanelStatusBar::resizeEvent(QResizeEvent* event) {
    const int h = event->size().height();
    // At width 969 the panels span 0 to 450 and 452 to 969; at width 300 the first shrinks to 300
    // and the second to max(0, -2) = 0.
    const int first = std::min(FirstPanelWidth, event->size().width());
    panels_[0]->setGeometry(0, 0, first, h);
    panels_[1]->setGeometry(first + 2, 0, std::max(0, std::min(SecondPanelWidth, event->size().width() - first - 2)),
                            h);
    alert_->setGeometry(panels_[0]->geometry());
}

}  // namespace tz::app
