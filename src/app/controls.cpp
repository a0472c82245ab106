/*
 * Setters for the window's control models. Each stores the new value first and then calls
 * whichever callbacks are set, so a handler that reads the control back sees the new state. The
 * callbacks run inside the setter, before it returns.
 */
#include "app/controls.h"

namespace brenlow {
namespace {
// Calling an empty std::function throws, and a control may have no view or handler attached.
void notify(const std::function<void()>& f) {
    if (f) {
        f();
    }
}
}  // namespace

void TextPane::addLine(std::string_view line) {
    // The test precedes the append, so a pane can exceed kMaxChars by its last addition until the
    // next line arrives. Emptying raises replaced, then the new line raises appended.
    if (text_.size() > kMaxChars) {
        setText(std::string());
    }
    std::string piece;
    piece.reserve(line.size() + 2);
    piece += "\r\n";
    piece.append(line);
    append(piece);
}

void TextPane::append(std::string_view s) {
    text_.append(s);
    caret_ = text_.size();
    if (appended) {
        appended(s);
    }
}

void TextPane::setText(std::string s) {
    text_ = std::move(s);
    caret_ = text_.size();
    notify(replaced);
}

void Label::setCaption(std::string c) {
    caption_ = std::move(c);
    notify(changed);
}

void TextBox::setText(std::string t) {
    text_ = std::move(t);
    notify(changed);
}

void TextBox::setEnabled(bool on) {
    enabled_ = on;
    notify(changed);
}

void CheckBox::setValue(int v) {
    // Stopping on an equal value also ends the loop when a Click handler sets the same value
    // again.
    if (v == value_) {
        return;
    }
    value_ = v;
    notify(changed);
    notify(Click);
}

void CheckBox::setEnabled(bool on) {
    enabled_ = on;
    notify(changed);
}

void ComboBox::addItem(std::string text, int32_t itemData) {
    items_.push_back({std::move(text), itemData});
    notify(changed);
}

void ComboBox::setListIndex(int index) {
    // An index out of range clears the selection to -1. Unlike CheckBox::setValue, choosing the
    // current entry again still raises Click.
    listIndex_ = (index >= 0 && index < static_cast<int>(items_.size())) ? index : -1;
    notify(changed);
    notify(Click);
}

int32_t ComboBox::selectedItemData() const {
    // Items are only ever added, so a stored index stays valid.
    return listIndex_ >= 0 ? items_[static_cast<std::size_t>(listIndex_)].itemData : 0;
}

void ComboBox::setEnabled(bool on) {
    enabled_ = on;
    notify(changed);
}

void Button::setCaption(std::string c) {
    caption_ = std::move(c);
    notify(changed);
}

void Button::setEnabled(bool on) {
    enabled_ = on;
    notify(changed);
}

void Timer::setEnabled(bool on) {
    enabled_ = on;
    notify(changed);
}

}  // namespace brenlow
