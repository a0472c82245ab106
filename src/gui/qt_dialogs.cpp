/*
 * Shows message boxes and opens web addresses and folders through the desktop. Both kinds of
 * message share one blocking routine that differs only in its buttons.
 */
#include "gui/qt_dialogs.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace brenlow {
namespace {

// The length is passed along because a string_view need not end in a null.
QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

}  // namespace

bool QtDialogs::show(std::string_view text, bool yesNo) {
    QMessageBox box(parent_);
    box.setWindowTitle(QStringLiteral("Brenlow"));
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(latin1(text));
    if (yesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setWindowModality(Qt::ApplicationModal);
    // The hook brackets exec(), which runs its own event loop, so timers and other events still
    // arrive while the box is open.
    if (modalHook_) {
        modalHook_(true);
    }
    const int answer = box.exec();
    if (modalHook_) {
        modalHook_(false);
    }
    // True only for Yes; an OK box therefore gives false, which MsgBox ignores.
    return answer == QMessageBox::Yes;
}

void QtDialogs::MsgBox(std::string_view text) {
    show(text, false);
}

bool QtDialogs::MsgBoxYesNo(std::string_view text) {
    return show(text, true);
}

void QtShell::openUrl(const std::string& url) {
    QDesktopServices::openUrl(QUrl(latin1(url), QUrl::StrictMode));
}

// Paths are decoded with the system's local encoding, unlike the Latin-1 used for messages and
// addresses.
void QtShell::openFolder(const std::string& path) {
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromLocal8Bit(path.data(), qsizetype(path.size()))));
}

}  // namespace brenlow
