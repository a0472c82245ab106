#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace brenlow {

// Message boxes of the window: modal, no icon, titled "Brenlow".
class QtDialogs final : public Dialogs {
  public:
    void setParent(QWidget* parent) { parent_ = parent; }
    // Told true when a box opens and false when it closes, so events that must not run
    // while a box is open (datagrams) can be held back.
    void setModalHook(std::function<void(bool open)> hook) { modalHook_ = std::move(hook); }

    void MsgBox(std::string_view text) override;
    bool MsgBoxYesNo(std::string_view text) override;

  private:
    bool show(std::string_view text, bool yesNo);

    QPointer<QWidget> parent_;
    std::function<void(bool)> modalHook_;
};

// Opens pages and folders with the desktop's default handler.
class QtShell final : public Shell {
  public:
    void openUrl(const std::string& url) override;
    void openFolder(const std::string& path) override;
};

}  // namespace brenlow
