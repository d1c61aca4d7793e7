/*
 * Fills an empty page widget with one group box: a header on top, a read-only memo on the left and
 * the logo on the right. The pointers go into the caller's form, and the memo gets no text here.
 */
#include "app/info/page_info.h"

#include "app/window/page_looks.h"
#include "app/window/window_layout.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

namespace tz::app {

using namespace looks;

namespace {
// Matches the width and height of Image_logo's rectangle below; change both together.
constexpr QSize LogoSize{130, 170};
}

void buildInfoPage(QWidget* page, InfoPage& form) {
    page->setObjectName(QStringLiteral("TabSheet_Info"));
    form.TabSheet_Info = page;
    useBodyText(page);
    form.GroupBox10 = group(page, "GroupBox10", {0, 0, 561, 209});
    QGroupBox* g = form.GroupBox10;
    form.Label_Info = header(g, "Label_Info", {2, 7, 556, 20}, "Informacje o programie", HeaderSize::Small);

    form.Memo_Info = placed(new QPlainTextEdit(g), "Memo_Info", 8, 31, 417, 170);
    form.Memo_Info->setReadOnly(true);
    form.Memo_Info->setFrameShape(QFrame::NoFrame);
    // Wrapping keeps long lines readable, since there is no horizontal bar to reach their ends.
    form.Memo_Info->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Like the memo it stands for, it shows its few lines without scroll bars.
    form.Memo_Info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form.Memo_Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form.Memo_Info->setFont(bodyFont());

    form.Image_logo = picture(g, "Image_logo", {424, 31, 130, 170}, ":/logo.svg", LogoSize);
}

}  // namespace tz::app
