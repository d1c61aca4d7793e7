#pragma once

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace tz::widgets {
class NavPanelHeader;
}

namespace tz::app {

// The Info page: what the program is and where its settings file lives.
struct InfoPage {
    QWidget* TabSheet_Info = nullptr;
    QGroupBox* GroupBox10 = nullptr;
    widgets::NavPanelHeader* Label_Info = nullptr;
    QPlainTextEdit* Memo_Info = nullptr;
    QLabel* Image_logo = nullptr;
};

// Builds the page's controls on `page` (which becomes TabSheet_Info) with their design values.
void buildInfoPage(QWidget* page, InfoPage& info);

}  // namespace tz::app
