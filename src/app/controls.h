#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenlow {

// The window's controls as plain models. Each holds its state; `changed` tells the view
// (if any) to mirror it, `Click`/`LostFocus` are the events Form1 handles. Setting a check
// box or a list selection from code raises Click just as the user's action does.

class TextPane {
  public:
    // The panes are bounded by emptying, never by trimming.
    static constexpr std::size_t kMaxChars = 20000;

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }

    // Empties the pane when it holds more than kMaxChars, then appends CR LF and the line
    // and puts the caret at the end.
    void addLine(std::string_view line);
    // Appends to the end (a mark on the last line) and puts the caret at the end.
    void append(std::string_view s);
    void setText(std::string s);

    // The view is told what was appended, or that the whole text was replaced.
    std::function<void(std::string_view appended)> appended;
    std::function<void()> replaced;

  private:
    std::string text_;
    std::size_t caret_ = 0;
};

class Label {
  public:
    const std::string& caption() const { return caption_; }
    void setCaption(std::string c);
    std::function<void()> changed;
    std::function<void()> Click;

  private:
    std::string caption_;
};

class TextBox {
  public:
    const std::string& text() const { return text_; }
    void setText(std::string t);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    int maxLength = 0;  // 0: no limit
    std::function<void()> changed;
    std::function<void()> LostFocus;

  private:
    std::string text_;
    bool enabled_ = true;
};

class CheckBox {
  public:
    int value() const { return value_; }
    bool checked() const { return value_ > 0; }
    // Raises Click when the value changes, as the user's click would.
    void setValue(int v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    std::function<void()> changed;
    std::function<void()> Click;

  private:
    int value_ = 0;
    bool enabled_ = true;
};

class ComboBox {
  public:
    struct Item {
        std::string text;
        int32_t itemData = 0;
    };
    const std::vector<Item>& items() const { return items_; }
    void addItem(std::string text, int32_t itemData = 0);
    int listIndex() const { return listIndex_; }
    // Raises Click, as the user's choice would.
    void setListIndex(int index);
    // Item data of the selected entry; 0 when nothing is selected.
    int32_t selectedItemData() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    std::function<void()> changed;
    std::function<void()> Click;

  private:
    std::vector<Item> items_;
    int listIndex_ = -1;
    bool enabled_ = true;
};

class Button {
  public:
    const std::string& caption() const { return caption_; }
    void setCaption(std::string c);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    std::function<void()> changed;
    std::function<void()> Click;

  private:
    std::string caption_;
    bool enabled_ = true;
};

class Timer {
  public:
    int intervalMs = 0;
    bool enabled() const { return enabled_; }
    // Enabling starts the interval afresh; the runtime listens to `changed`.
    void setEnabled(bool on);
    std::function<void()> changed;
    std::function<void()> Tick;

  private:
    bool enabled_ = false;
};

}  // namespace brenlow
