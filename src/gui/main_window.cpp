#include "gui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/form_runtime.h"
#include "spots/spot_service.h"

namespace brenlow {
namespace {

QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

std::string bytes(const QString& s) {
    return s.toLatin1().toStdString();
}

// The panes keep CR LF line ends; the widget wants one character per line break.
QString paneText(std::string_view s) {
    QString text = latin1(s);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

struct Placement {
    QWidget* widget;
    int x, y, width, height;
};

}  // namespace

// Mirrors one pane model: appends are gathered and written in one go, and a replaced text
// (the model emptied itself) is copied whole.
class PaneView {
  public:
    PaneView(TextPane& model, QPlainTextEdit* edit) : model_(model), edit_(edit) {}

    void noteAppended(std::string_view s) {
        if (!replaced_) {
            pending_.append(s);
        }
    }
    void noteReplaced() {
        replaced_ = true;
        pending_.clear();
    }
    bool dirty() const { return replaced_ || !pending_.empty(); }

    void flush() {
        if (replaced_) {
            edit_->setPlainText(paneText(model_.text()));
        } else if (!pending_.empty()) {
            QTextCursor end(edit_->document());
            end.movePosition(QTextCursor::End);
            end.insertText(paneText(pending_));
        }
        replaced_ = false;
        pending_.clear();
        QTextCursor caret = edit_->textCursor();
        caret.movePosition(QTextCursor::End);
        edit_->setTextCursor(caret);
        edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
    }

  private:
    TextPane& model_;
    QPlainTextEdit* edit_;
    std::string pending_;
    bool replaced_ = false;
};

MainWindow::MainWindow(Form1& form) : QWidget(nullptr), form_(form) {
    // Fixed size, no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    build();
    arrange();
    bindModels();
    syncAll();
}

MainWindow::~MainWindow() {
    for (const auto& clear : clearOnClose_) {
        clear();
    }
}

void MainWindow::build() {
    frame1_ = new QGroupBox(QStringLiteral("Options"), this);
    auto label = [](const char* text, QWidget* parent) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    label2_ = label("Your callsign / station ID:", frame1_);
    tbCallsign_ = new QLineEdit(frame1_);
    cbHelpCallsign_ = new QPushButton(frame1_);
    label4_ = label("Your locator/grid square:", frame1_);
    tbLocator_ = new QLineEdit(frame1_);
    command2_ = new QPushButton(frame1_);
    label3_ = label("Frequency:", frame1_);
    cbQRG_ = new QComboBox(frame1_);
    label1_ = label("Monitor UDP port:", frame1_);
    tbUdpPort_ = new QLineEdit(frame1_);
    cbAutoMon_ = new QCheckBox(QStringLiteral("Start monitoring on program startup"), frame1_);
    cbRepeaters_ = new QCheckBox(QStringLiteral("Allow repeaters"), frame1_);
    cbTrace_ = new QCheckBox(QStringLiteral("Write tracefile"), frame1_);
    lViewTrace_ = label("", frame1_);
    label8_ = label("Min.DX Distance:", frame1_);
    cbDistance_ = new QComboBox(frame1_);

    cStart_ = new QPushButton(this);
    label5_ = label("Raw messages received", this);
    tbLog_ = new QPlainTextEdit(this);
    label6_ = label("DX records", this);
    lBestDX_ = label("", this);
    cbResetDx_ = new QPushButton(this);
    tbDX_ = new QPlainTextEdit(this);
    label7_ = label("", this);
    lNumSpots_ = label("", this);
    cbResetSpots_ = new QPushButton(this);
    tbSpots_ = new QPlainTextEdit(this);

    QFont bold = cStart_->font();
    bold.setBold(true);
    cStart_->setFont(bold);

    QPalette green = lBestDX_->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    lBestDX_->setPalette(green);
    lNumSpots_->setPalette(green);

    QPalette blue = lViewTrace_->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lViewTrace_->setPalette(blue);
    QFont underlined = lViewTrace_->font();
    underlined.setUnderline(true);
    lViewTrace_->setFont(underlined);
    for (QLabel* clickable : {lViewTrace_, lBestDX_}) {
        clickable->setCursor(Qt::PointingHandCursor);
        clickable->installEventFilter(this);
    }

    for (QPlainTextEdit* pane : {tbLog_, tbDX_, tbSpots_}) {
        pane->setReadOnly(true);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        pane->setUndoRedoEnabled(false);
        // Keyboard focus still lets the user select and copy; the text is read-only.
        pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    for (QLineEdit* box : {tbCallsign_, tbLocator_, tbUdpPort_}) {
        box->installEventFilter(this);
    }
    for (QComboBox* list : {cbQRG_, cbDistance_}) {
        list->setEditable(false);
    }

    paneRefresh_ = new QTimer(this);
    paneRefresh_->setSingleShot(true);
    paneRefresh_->setInterval(kPaneRefreshMs);
    connect(paneRefresh_, &QTimer::timeout, this, [this] { refreshPanes(); });

    // The tab order follows the arrangement, row by row.
    QWidget* order[] = {tbCallsign_, cbHelpCallsign_, tbLocator_,    command2_,
                        cbQRG_,      tbUdpPort_,      cbAutoMon_,    cbRepeaters_,
                        cbTrace_,    cbDistance_,     cStart_,       tbLog_,
                        cbResetDx_,  tbDX_,           cbResetSpots_, tbSpots_};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// Places the controls as the original window had them at 96 dpi, scaled evenly where the
// platform's fonts need more room, so the arrangement stays and no text is clipped.
void MainWindow::arrange() {
    // Controls in the frame are placed relative to it, the others to the window.
    const std::vector<Placement> layout = {
        {label2_, 15, 22, 122, 14},         {tbCallsign_, 139, 19, 77, 20},
        {cbHelpCallsign_, 219, 19, 20, 20}, {label4_, 260, 21, 120, 14},
        {tbLocator_, 381, 18, 77, 20},      {command2_, 461, 18, 20, 20},
        {label3_, 507, 21, 65, 16},         {cbQRG_, 569, 17, 87, 21},
        {label1_, 13, 49, 97, 15},          {tbUdpPort_, 103, 47, 57, 19},
        {cbAutoMon_, 169, 50, 193, 13},     {cbRepeaters_, 379, 50, 101, 15},
        {cbTrace_, 540, 49, 87, 15},        {lViewTrace_, 635, 49, 34, 13},
        {label8_, 12, 77, 92, 16},          {cbDistance_, 103, 74, 108, 21},
        {frame1_, 0, 6, 681, 105},          {cStart_, 277, 120, 136, 33},
        {label5_, 10, 150, 355, 13},        {tbLog_, 8, 166, 672, 129},
        {label6_, 9, 301, 61, 15},          {lBestDX_, 74, 301, 545, 14},
        {cbResetDx_, 622, 300, 55, 16},     {tbDX_, 7, 318, 672, 121},
        {label7_, 7, 447, 168, 15},         {lNumSpots_, 176, 446, 449, 14},
        {cbResetSpots_, 625, 446, 55, 16},  {tbSpots_, 6, 463, 672, 73},
    };
    constexpr int kClientWidth = 682;
    constexpr int kClientHeight = 540;

    // What each text needs on this platform, against the width it had.
    const QFontMetrics fm(font());
    const QFontMetrics fmBold(cStart_->font());
    double sx = 1.0;
    double sy = 1.0;
    auto needWidth = [&](int have, int need) { sx = std::max(sx, double(need) / have); };
    auto needHeight = [&](int have, int need) { sy = std::max(sy, double(need) / have); };
    const int textHeight = fm.height();
    // Room for a field's frame around its text, and for a list's arrow.
    const int fieldPadding = 6;
    const int arrowWidth = textHeight + 16;
    for (const Placement& p : layout) {
        if (auto* label = qobject_cast<QLabel*>(p.widget)) {
            needWidth(p.width, fm.horizontalAdvance(label->text()) + 2);
            needHeight(p.height, textHeight);
        } else if (auto* check = qobject_cast<QCheckBox*>(p.widget)) {
            needWidth(p.width, check->sizeHint().width());
            needHeight(p.height, textHeight);
        } else if (qobject_cast<QLineEdit*>(p.widget) != nullptr) {
            needHeight(p.height, textHeight + fieldPadding);
        } else if (p.widget == cbQRG_ || p.widget == cbDistance_) {
            int widest = 0;
            for (const auto& item :
                 p.widget == cbQRG_ ? form_.CBQRG.items() : form_.CBDistance.items()) {
                widest = std::max(widest, fm.horizontalAdvance(latin1(item.text)));
            }
            needWidth(p.width, widest + arrowWidth);
            needHeight(p.height, textHeight + fieldPadding);
        }
    }
    // The texts that change at run time, at their longest.
    needWidth(34, fm.horizontalAdvance(QStringLiteral("View it")) + 2);
    needWidth(545, fm.horizontalAdvance(QStringLiteral(
                       "Best confirmed DX: 10799 NM (20000 km) on 28/Sep/2024 23:59:59 "
                       "(MMSI=123456789 in IN80DK)")) +
                       2);
    needWidth(449, fm.horizontalAdvance(latin1(form_.LNumSpots.caption())) + 2);
    needWidth(
        168,
        fm.horizontalAdvance(latin1(std::string("DX spots sent to ") + kSpotServiceWebDomain)) + 2);
    needWidth(136, fmBold.horizontalAdvance(QStringLiteral("Start monitoring")) + 16);
    needWidth(55, fm.horizontalAdvance(QStringLiteral("< Reset")) + 10);
    needHeight(16, textHeight + 2);  // the "< Reset" buttons
    sx = std::min(sx, 2.5);
    sy = std::min(sy, 2.5);

    auto place = [&](const Placement& p) {
        const int x = int(p.x * sx + 0.5);
        const int y = int(p.y * sy + 0.5);
        const int w = int((p.x + p.width) * sx + 0.5) - x;
        const int h = int((p.y + p.height) * sy + 0.5) - y;
        p.widget->setGeometry(x, y, w, h);
    };
    for (const Placement& p : layout) {
        place(p);
    }
    setFixedSize(int(kClientWidth * sx + 0.5), int(kClientHeight * sy + 0.5));
}

// Every slot of a model is set here and cleared again in the destructor, since the models
// outlive the widgets. A slot without arguments copies the whole model into its widget.
template <class Slot, class F>
void MainWindow::bindSlot(Slot& slot, F&& f) {
    slot = std::forward<F>(f);
    clearOnClose_.push_back([&slot] { slot = nullptr; });
    if constexpr (std::is_invocable_v<Slot&>) {
        mirrors_.push_back([&slot] { slot(); });
    }
}

// Text boxes: typing changes the model; leaving the box is its LostFocus (eventFilter).
void MainWindow::bindText(TextBox& model, QLineEdit* edit) {
    bindSlot(model.changed, [&model, edit] {
        // The limit holds the user's typing only: a longer stored text is shown whole.
        const int shown = static_cast<int>(model.text().size());
        edit->setMaxLength(model.maxLength > 0 ? std::max(model.maxLength, shown) : 32767);
        const QString text = latin1(model.text());
        if (edit->text() != text) {
            edit->setText(text);
        }
        edit->setEnabled(model.enabled());
    });
    connect(edit, &QLineEdit::textEdited, this,
            [&model](const QString& text) { guarded([&] { model.setText(bytes(text)); }); });
}

// Check boxes: the user's click sets the value, which raises the model's Click.
void MainWindow::bindCheck(CheckBox& model, QCheckBox* box) {
    bindSlot(model.changed, [&model, box] {
        box->setChecked(model.checked());
        box->setEnabled(model.enabled());
    });
    connect(box, &QCheckBox::clicked, this, [&model, box](bool checked) {
        guarded([&] { model.setValue(checked ? 1 : 0); });
        box->setChecked(model.checked());
    });
}

// Drop-down lists without typing: the user's choice sets the index, raising Click.
void MainWindow::bindList(ComboBox& model, QComboBox* list) {
    bindSlot(model.changed, [&model, list] {
        const QSignalBlocker quiet(list);
        if (list->count() != int(model.items().size())) {
            list->clear();
            for (const auto& item : model.items()) {
                list->addItem(latin1(item.text), item.itemData);
            }
        }
        list->setCurrentIndex(model.listIndex());
        list->setEnabled(model.enabled());
    });
    connect(list, &QComboBox::activated, this, [&model, list](int index) {
        guarded([&] { model.setListIndex(index); });
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(model.listIndex());
    });
}

void MainWindow::bindButton(Button& model, QPushButton* button, std::function<void()> handler) {
    bindSlot(model.changed, [&model, button] {
        button->setText(latin1(model.caption()));
        button->setEnabled(model.enabled());
    });
    connect(button, &QPushButton::clicked, this,
            [&model, handler = std::move(handler)] { forwardEvent(model.Click, handler); });
}

void MainWindow::bindLabel(Label& model, QLabel* label) {
    bindSlot(model.changed, [&model, label] { label->setText(latin1(model.caption())); });
}

void MainWindow::bindPane(TextPane& model, QPlainTextEdit* edit) {
    panes_.push_back(std::make_unique<PaneView>(model, edit));
    PaneView* view = panes_.back().get();
    bindSlot(model.appended, [this, view](std::string_view s) {
        view->noteAppended(s);
        schedulePaneRefresh();
    });
    bindSlot(model.replaced, [this, view] {
        view->noteReplaced();
        schedulePaneRefresh();
    });
}

void MainWindow::bindModels() {
    Form1& f = form_;
    bindText(f.TBCallsign, tbCallsign_);
    bindText(f.TBLocator, tbLocator_);
    bindText(f.TBUdpPort, tbUdpPort_);
    bindCheck(f.CBAutoMon, cbAutoMon_);
    bindCheck(f.CBRepeaters, cbRepeaters_);
    bindCheck(f.CBTrace, cbTrace_);
    bindList(f.CBQRG, cbQRG_);
    bindList(f.CBDistance, cbDistance_);
    bindButton(f.CStart, cStart_, [&f] { f.CStart_Click(); });
    bindButton(f.CBResetDx, cbResetDx_, [&f] { f.CBResetDx_Click(); });
    bindButton(f.CBResetSpots, cbResetSpots_, [&f] { f.CBResetSpots_Click(); });
    bindButton(f.CBHelpCallsign, cbHelpCallsign_, [&f] { f.CBHelpCallsign_Click(); });
    bindButton(f.Command2, command2_, [&f] { f.Command2_Click(); });
    bindLabel(f.LViewTrace, lViewTrace_);
    bindLabel(f.LBestDX, lBestDX_);
    bindLabel(f.LNumSpots, lNumSpots_);
    bindLabel(f.Label7, label7_);
    bindPane(f.TBLog, tbLog_);
    bindPane(f.TBDX, tbDX_);
    bindPane(f.TBSpots, tbSpots_);
}

void MainWindow::syncAll() {
    setWindowTitle(latin1(form_.caption));
    for (const auto& mirror : mirrors_) {
        mirror();
    }
    if (form_.Label7.caption().empty()) {
        label7_->setText(latin1(std::string("DX spots sent to ") + kSpotServiceWebDomain));
    }
    refreshPanes();
}

void MainWindow::schedulePaneRefresh() {
    if (!paneRefresh_->isActive()) {
        paneRefresh_->start();
    }
}

void MainWindow::refreshPanes() {
    for (auto& pane : panes_) {
        if (pane->dirty()) {
            pane->flush();
        }
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Switching to another application or opening a menu is not leaving the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == tbCallsign_) {
                forwardEvent(form_.TBCallsign.LostFocus, [this] { form_.TBCallsign_LostFocus(); });
            } else if (watched == tbLocator_) {
                forwardEvent(form_.TBLocator.LostFocus, [this] { form_.TBLocator_LostFocus(); });
            } else if (watched == tbUdpPort_) {
                forwardEvent(form_.TBUdpPort.LostFocus, [this] { form_.TBUdpPort_LostFocus(); });
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            widget->rect().contains(mouse->position().toPoint())) {
            if (watched == lViewTrace_) {
                forwardEvent(form_.LViewTrace.Click, [this] { form_.LViewTrace_Click(); });
                return true;
            }
            if (watched == lBestDX_) {
                forwardEvent(form_.LBestDX.Click, [this] { form_.LBestDX_Click(); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brenlow
