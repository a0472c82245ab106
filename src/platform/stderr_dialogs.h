#pragma once

#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace brenlow {

// Without a display a message becomes one line on standard error; a question is answered No.
class StderrDialogs final : public Dialogs {
  public:
    void MsgBox(std::string_view text) override;
    bool MsgBoxYesNo(std::string_view text) override;
};

// Without a desktop nothing can be opened; the request is noted on standard error.
class StderrShell final : public Shell {
  public:
    void openUrl(const std::string& url) override;
    void openFolder(const std::string& path) override;
};

}  // namespace brenlow
