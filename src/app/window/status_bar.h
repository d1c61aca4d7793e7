#pragma once

#include <QString>
#include <QWidget>

#include <array>

class QLabel;

namespace tz::widgets {
class AlertStrip;
}

namespace tz::app {

// The window's status bar: two sunken text panels of fixed widths, the second reaching the right edge.
class PanelStatusBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString panel0 READ panel0 NOTIFY panelsChanged)
    Q_PROPERTY(QString panel1 READ panel1 NOTIFY panelsChanged)
public:
    static constexpr int FirstPanelWidth = 450;
    static constexpr int SecondPanelWidth = 517;

    explicit PanelStatusBar(QWidget* parent = nullptr);

    void setPanelText(int panel, const QString& text);
    [[nodiscard]] QString panelText(int panel) const;
    [[nodiscard]] QString panel0() const { return panelText(0); }
    [[nodiscard]] QString panel1() const { return panelText(1); }
    // Who says a failure that lasts: the log file, the runs file.
    enum class AlertSource { Log, RunsFile };
    // A failure that lasts (the log file or the runs file cannot be written): shown in red over the first
    // panel, on every page and whatever other texts come meanwhile, until its source takes it back with an
    // empty text. Both at once stand side by side, the log's first.
    void setAlert(const QString& text, AlertSource source = AlertSource::Log);
    [[nodiscard]] QString alert() const;

Q_SIGNALS:
    void panelsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, 2> panels_{};
    widgets::AlertStrip* alert_ = nullptr;
    std::array<QString, 2> alerts_;  // by AlertSource
};

}  // namespace tz::app
