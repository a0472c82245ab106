#pragma once

#include <string>
#include <string_view>

namespace brenlow {

// Modal message boxes of the main window: no icon, titled "Brenlow".
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // One OK button; returns when closed.
    virtual void MsgBox(std::string_view text) = 0;
    // Yes and No buttons; true for Yes.
    virtual bool MsgBoxYesNo(std::string_view text) = 0;
};

// Opens things with the desktop's default handler; never builds a shell command line.
class Shell {
  public:
    virtual ~Shell() = default;
    virtual void openUrl(const std::string& url) = 0;
    virtual void openFolder(const std::string& path) = 0;
};

}  // namespace brenlow
