/*
 * Builds the main window and keeps its widgets in step with the form's models. The constructor
 * creates the widgets, lays them out, binds them to the models and copies every model once through
 * syncAll(). From then on a model's slot updates its widget, while the user's actions go to the
 * models and the form's handlers through guarded() and forwardEvent(). Pane text takes a slower
 * path: it is gathered in a PaneView and written when a single-shot timer fires. The models
 * outlive the window, so the destructor empties the slots that point into it.
 */
#include "gui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/datagram_activity.h"
#include "gui/history_pane.h"
#include "gui/map_pane.h"
#include "platform/locale_format.h"
#include "runtime/form_runtime.h"
#include "settings/settings_store.h"
#include "spots/spot_service.h"

namespace brenlow {
namespace {

// Latin-1 gives one character for each byte, so model text survives the way through latin1() and
// bytes() unchanged. A typed character outside Latin-1 does not survive bytes().
QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

std::string bytes(const QString& s) {
    return s.toLatin1().toStdString();
}

// The panes keep CR LF line ends; the widget wants one character per line break.
QString paneText(std::string_view s) {
    QString text = latin1(s);
    // The pairs go first: replacing single CRs before them would turn "a\r\nb" into two line
    // breaks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Gives the comma-separated form in which the window's place and split are stored: {10, 20, 800,
// 600} becomes "10,20,800,600".
std::string joined(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        if (!out.empty()) {
            out += ',';
        }
        out += std::to_string(v);
    }
    return out;
}

// A status text that shortens with "..." when the window is narrow, instead of setting the
// window's smallest width; the whole text stays in its tooltip.
class ElidedLabel final : public QLabel {
  public:
    using QLabel::QLabel;
    // A width of 0 lets the layout squeeze the label as far as it likes; the height stays that of
    // a normal label.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        // The tooltip is set while painting, since only here is it known whether the text was cut.
        // It is empty when the whole text fits.
        setToolTip(shown == text() ? QString() : text());
        painter.drawText(room, int(alignment()), shown);
    }
};

}  // namespace

// Mirrors one pane model: appends are gathered and written in one go, and a replaced text
// (the model emptied itself) is copied whole.
class PaneView {
  public:
    PaneView(TextPane& model, QPlainTextEdit* edit) : model_(model), edit_(edit) {}

    void noteAppended(std::string_view s) {
        // With a replacement waiting, flush() copies the model's whole text, which includes later
        // appends; gathering them as well would show them twice.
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
            // A cursor of its own writes at the end of the document, wherever the user's caret or
            // selection is. Inserting through the widget's cursor would overwrite selected text.
            QTextCursor end(edit_->document());
            end.movePosition(QTextCursor::End);
            end.insertText(paneText(pending_));
        }
        replaced_ = false;
        pending_.clear();
        // The caret goes to the end, which also drops any selection, and the pane scrolls down so
        // the newest line is in view.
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

// The order matters: arrange() and bindModels() use the widgets build() creates, and build() gives
// mapData_ to the map pane, so that member is set up in the initializer list.
MainWindow::MainWindow(Form1& form)
    : QWidget(nullptr), form_(form), mapData_(form.services().clock) {
    build();
    arrange();
    addToolTips();
    bindModels();
    form_.addObserver(mapData_);
    syncAll();
}

MainWindow::~MainWindow() {
    // After hearStation() the map belongs to the station, so only its callback is cleared; before
    // that, mapData_ is still registered with the form and has to be taken off.
    if (hearsStation_) {
        map_->changed = nullptr;
    } else {
        form_.removeObserver(mapData_);
    }
    // This runs before the base class deletes the child widgets, so a model that changes later
    // finds an empty slot and not a dead widget.
    for (const auto& clear : clearOnClose_) {
        clear();
    }
}

void MainWindow::hearStation(Station& station) {
    // Accepted once, and only for a station that runs this window's form; any other call changes
    // nothing.
    if (&station.form() != &form_ || hearsStation_) {
        return;
    }
    // From here on the pane draws the station's map, so the window's own map data stops following
    // the form.
    form_.removeObserver(mapData_);
    hearsStation_ = true;
    map_ = &station.map();
    mapPane_->setSource(*map_);
    mapPane_->refresh();
}

void MainWindow::build() {
    frame1_ = new QGroupBox(QStringLiteral("Options"), this);
    auto label = [](const char* text, QWidget* parent) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        // Plain text keeps a caption with "<" or "&lt;" in it from being read as markup.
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

    QPalette green = lNumSpots_->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    lNumSpots_->setPalette(green);

    // lBestDX_ and lViewTrace_ take their colours from their style sheets below.
    QFont underlined = lViewTrace_->font();
    underlined.setUnderline(true);
    lViewTrace_->setFont(underlined);
    // Reachable with Tab and worked with Enter or Space too; the dotted frame shows focus.
    lViewTrace_->setStyleSheet(
        QStringLiteral("QLabel { color: rgb(0, 0, 255); border: 1px solid transparent; }"
                       "QLabel:focus { border: 1px dotted rgb(0, 0, 255); }"));
    lBestDX_->setStyleSheet(
        QStringLiteral("QLabel { color: rgb(0, 128, 0); border: 1px solid transparent; }"
                       "QLabel:focus { border: 1px dotted rgb(0, 128, 0); }"));
    // These labels act as buttons: the focus policy lets Tab reach them, and eventFilter() turns
    // keys and clicks into the form's Click handlers.
    for (QLabel* clickable : {lViewTrace_, lBestDX_}) {
        clickable->setCursor(Qt::PointingHandCursor);
        clickable->setFocusPolicy(Qt::StrongFocus);
        clickable->installEventFilter(this);
    }
    lViewTrace_->setAccessibleName(QStringLiteral("View the data folder"));
    lBestDX_->setAccessibleName(QStringLiteral("Best DX: show the best direct DX"));

    for (QPlainTextEdit* pane : {tbLog_, tbDX_, tbSpots_}) {
        pane->setReadOnly(true);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Without this the document would keep an undo step for the text added over a long run,
        // and memory would grow with it.
        pane->setUndoRedoEnabled(false);
        // Keyboard focus still lets the user select and copy; the text is read-only.
        pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // Raw sentences line up column by column.
    tbLog_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // eventFilter() watches these boxes for the loss of focus, which the form handles as
    // LostFocus.
    for (QLineEdit* box : {tbCallsign_, tbLocator_, tbUdpPort_}) {
        box->installEventFilter(this);
    }
    for (QComboBox* list : {cbQRG_, cbDistance_}) {
        list->setEditable(false);
    }

    // Single-shot, so an idle window does no pane work; schedulePaneRefresh() starts it when text
    // arrives.
    paneRefresh_ = new QTimer(this);
    paneRefresh_->setSingleShot(true);
    paneRefresh_->setInterval(kPaneRefreshMs);
    connect(paneRefresh_, &QTimer::timeout, this, [this] { refreshPanes(); });

    mapPane_ = new DxMapPane(mapData_, form_.services().clock, this);
    // The pane gets a function and not a value, so it can ask for the locator box's text as it is
    // at that moment.
    mapPane_->setStationLocator([this] { return form_.TBLocator.text(); });
    historyPane_ = new HistoryPane(form_.services().clock, this);
    sideTabs_ = new QTabWidget(this);
    sideTabs_->addTab(mapPane_, QStringLiteral("DX &map"));
    sideTabs_->addTab(historyPane_, QStringLiteral("&History"));

    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(true);
    statusListen_ = new ElidedLabel(statusBar_);
    statusRate_ = new ElidedLabel(statusBar_);
    statusLast_ = new ElidedLabel(statusBar_);
    statusSpots_ = new ElidedLabel(statusBar_);
    statusLog_ = new ElidedLabel(statusBar_);
    for (QLabel* part : {statusListen_, statusRate_, statusLast_, statusSpots_, statusLog_}) {
        part->setTextFormat(Qt::PlainText);
        statusBar_->addWidget(part);
    }
    statusLog_->hide();
    statusTimer_ = new QTimer(this);
    // Runs every second even when nothing arrives, since the count for the last minute has to fall
    // when datagrams stop.
    statusTimer_->setInterval(1000);
    connect(statusTimer_, &QTimer::timeout, this, [this] { updateStatus(); });
    statusTimer_->start();

    // The tab order follows the arrangement, row by row, then the map.
    QWidget* order[] = {tbCallsign_, cbHelpCallsign_, tbLocator_,   command2_, cbQRG_,
                        tbUdpPort_,  cbAutoMon_,      cbRepeaters_, cbTrace_,  lViewTrace_,
                        cbDistance_, cStart_,         tbLog_,       lBestDX_,  cbResetDx_,
                        tbDX_,       cbResetSpots_,   tbSpots_,     mapPane_};
    // Each call places the second widget right after the first, so the pairs are set from front to
    // back to form one chain.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// The controls in the original order, row by row, in layouts: the panes and the map take
// what the window grows by, and the smallest size is what the texts need.
void MainWindow::arrange() {
    // Sizes are derived from the font's metrics, so the window still fits its texts with a larger
    // system font.
    const QFontMetrics fm(font());
    const int button = fm.height() + 10;
    for (QPushButton* help : {cbHelpCallsign_, command2_}) {
        help->setFixedSize(button, button);
    }
    tbCallsign_->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("WWWWWWWW")));
    tbLocator_->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("WW00WW00")));
    // Six digits leave a little more than the five of the highest port, 65535; the added 12 pixels
    // are for the frame and margins.
    tbUdpPort_->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("000000")) + 12);
    for (QLineEdit* box : {tbCallsign_, tbLocator_, tbUdpPort_}) {
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Texts that change at run time may be longer than the room: they are cut, never
    // widen the window past the screen.
    for (QLabel* changing : {lBestDX_, lNumSpots_}) {
        changing->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("DX spots")));
        // Ignored makes the layout disregard the text's own width, so the minimum set above is
        // what counts.
        changing->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    for (QComboBox* list : {cbQRG_, cbDistance_}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        int widest = 0;
        // The entries are measured in the model, because the widget's list is still empty here:
        // bindModels() fills it later.
        for (const auto& item : list == cbQRG_ ? form_.CBQRG.items() : form_.CBDistance.items()) {
            widest = std::max(widest, fm.horizontalAdvance(latin1(item.text)));
        }
        list->setMinimumWidth(widest + fm.height() + 24);
    }
    const int gap = fm.horizontalAdvance(QStringLiteral("MM"));

    auto* row1 = new QHBoxLayout;
    row1->addWidget(label2_);
    row1->addWidget(tbCallsign_);
    row1->addWidget(cbHelpCallsign_);
    row1->addSpacing(gap);
    row1->addWidget(label4_);
    row1->addWidget(tbLocator_);
    row1->addWidget(command2_);
    row1->addSpacing(gap);
    row1->addWidget(label3_);
    row1->addWidget(cbQRG_);
    row1->addStretch(1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(label1_);
    row2->addWidget(tbUdpPort_);
    row2->addSpacing(gap);
    row2->addWidget(cbAutoMon_);
    row2->addSpacing(gap);
    row2->addWidget(cbRepeaters_);
    row2->addSpacing(gap);
    row2->addWidget(cbTrace_);
    row2->addWidget(lViewTrace_);
    row2->addStretch(1);
    auto* row3 = new QHBoxLayout;
    row3->addWidget(label8_);
    row3->addWidget(cbDistance_);
    row3->addStretch(1);
    auto* options = new QVBoxLayout(frame1_);
    options->addLayout(row1);
    options->addLayout(row2);
    options->addLayout(row3);

    auto* start = new QHBoxLayout;
    start->addStretch(1);
    cStart_->setMinimumWidth(
        QFontMetrics(cStart_->font()).horizontalAdvance(QStringLiteral("Start monitoring")) +
        gap * 2);
    cStart_->setMinimumHeight(fm.height() + 16);
    start->addWidget(cStart_);
    start->addStretch(1);

    auto headed = [](QLabel* name, QLabel* caption, QPushButton* reset) {
        auto* row = new QHBoxLayout;
        row->addWidget(name);
        row->addWidget(caption, 1);
        row->addWidget(reset);
        return row;
    };

    // Everything on the left goes into one panel, so F8 can hide and show it with a single call
    // and the splitter has one widget on that side.
    auto* stationPanel = new QWidget(this);
    auto* column = new QVBoxLayout(stationPanel);
    column->setContentsMargins(0, 0, 0, 0);
    frame1_->setParent(stationPanel);
    column->addWidget(frame1_);
    column->addLayout(start);
    label5_->setParent(stationPanel);
    column->addWidget(label5_);
    // The stretch factors share the spare height as 4 : 4 : 2 between raw messages, DX records and
    // spots.
    column->addWidget(tbLog_, 4);
    column->addLayout(headed(label6_, lBestDX_, cbResetDx_));
    column->addWidget(tbDX_, 4);
    column->addLayout(headed(label7_, lNumSpots_, cbResetSpots_));
    column->addWidget(tbSpots_, 2);
    for (QPlainTextEdit* pane : {tbLog_, tbDX_, tbSpots_}) {
        pane->setMinimumHeight(fm.lineSpacing() * 3 + 8);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{tbLog_, lBestDX_, cbResetDx_, tbDX_, label6_, label7_,
                                         lNumSpots_, cbResetSpots_, tbSpots_, cStart_}) {
        w->setParent(stationPanel);
    }

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->addWidget(stationPanel);
    splitter_->addWidget(sideTabs_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    // Neither side can be dragged down to nothing; the F8 shortcut is the way to hide the left
    // one.
    splitter_->setChildrenCollapsible(false);
    sideTabs_->setMinimumWidth(fm.horizontalAdvance(QLatin1Char('M')) * 16);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(6, 6, 6, 0);
    window->addWidget(splitter_, 1);
    window->addWidget(statusBar_);
    resize(kDefaultSize);
    // Starts at three fifths to two fifths: a width of 1000 would give 600 for the station panel
    // and 400 for the tabs.
    splitter_->setSizes({kDefaultSize.width() * 3 / 5, kDefaultSize.width() * 2 / 5});

    // On a small screen the map can take the whole window, and give it back.
    auto* mapOnly = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(mapOnly, &QShortcut::activated, this,
            [stationPanel] { stationPanel->setVisible(!stationPanel->isVisible()); });
    // The map and the history charts share the side: F9 goes from one to the other.
    auto* sides = new QShortcut(QKeySequence(Qt::Key_F9), this);
    // Subtracting from 1 swaps index 0 and 1, which holds as long as there are exactly two tabs.
    connect(sides, &QShortcut::activated, this,
            [this] { sideTabs_->setCurrentIndex(1 - sideTabs_->currentIndex()); });
}

void MainWindow::addToolTips() {
    auto tip = [](QWidget* w, const char* text) { w->setToolTip(QString::fromLatin1(text)); };
    tip(tbCallsign_, "Your callsign or station ID, sent with every spot");
    tip(cbHelpCallsign_, "What to enter as callsign");
    tip(tbLocator_,
        "Your Maidenhead locator (6 characters, e.g. JO22HC): distances and the "
        "map are measured from it");
    tip(command2_, "How to find your locator");
    tip(cbQRG_, "The frequency your receiver listens on, sent with every spot");
    tip(tbUdpPort_, "The UDP port your AIS decoder sends its !AIVDM sentences to");
    tip(cbAutoMon_, "Start monitoring as soon as the program starts");
    tip(cbRepeaters_, "Count receptions relayed by repeaters as DX");
    tip(cbTrace_, "Write what the program does to a trace file");
    tip(lViewTrace_, "Open the data folder (Enter or Space when selected)");
    tip(cbDistance_, "Receptions farther than this are DX");
    tip(cStart_, "Start or stop listening on the UDP port");
    tip(lBestDX_, "The farthest confirmed DX; click (or Enter) for the best direct DX");
    tip(cbResetDx_, "Reset the best DX (the DX list stays)");
    tip(cbResetSpots_, "Reset the spot count (the spot list stays)");
}

// Every slot of a model is set here and cleared again in the destructor, since the models
// outlive the widgets. A slot without arguments copies the whole model into its widget.
template <class Slot, class F>
void MainWindow::bindSlot(Slot& slot, F&& f) {
    // The closures keep a reference to the slot itself, so the model must outlive this window or
    // at least its destructor.
    slot = std::forward<F>(f);
    clearOnClose_.push_back([&slot] { slot = nullptr; });
    // A pane's `appended` slot takes text and is left out here, while its `replaced` slot takes
    // nothing and is kept, so syncAll() makes a pane copy its model whole.
    if constexpr (std::is_invocable_v<Slot&>) {
        mirrors_.push_back([&slot] { slot(); });
    }
}

// Text boxes: typing changes the model; leaving the box is its LostFocus (eventFilter).
void MainWindow::bindText(TextBox& model, QLineEdit* edit) {
    bindSlot(model.changed, [&model, edit] {
        // The limit holds the user's typing only: a longer stored text is shown whole.
        const int shown = static_cast<int>(model.text().size());
        // With a limit of 6 and a stored text of 8 characters the box allows 8; a limit of 0 gives
        // 32767, the widget's own default. This comes before setText(), which would otherwise cut
        // the longer text.
        edit->setMaxLength(model.maxLength > 0 ? std::max(model.maxLength, shown) : 32767);
        const QString text = latin1(model.text());
        // setText() moves the caret to the end, so it is skipped when the text is already right;
        // otherwise typing in the middle of a word would throw the caret out.
        if (edit->text() != text) {
            edit->setText(text);
        }
        edit->setEnabled(model.enabled());
    });
    // textEdited reports the user's typing only, so the setText() above does not come back to the
    // model as an edit.
    connect(edit, &QLineEdit::textEdited, this,
            [&model](const QString& text) { guarded([&] { model.setText(bytes(text)); }); });
}

// Check boxes: the user's click sets the value, which raises the model's Click.
void MainWindow::bindCheck(CheckBox& model, QCheckBox* box) {
    bindSlot(model.changed, [&model, box] {
        // setChecked() does not emit clicked, so showing the model's value does not raise its
        // Click again.
        box->setChecked(model.checked());
        box->setEnabled(model.enabled());
    });
    connect(box, &QCheckBox::clicked, this, [&model, box](bool checked) {
        guarded([&] { model.setValue(checked ? 1 : 0); });
        // The click has already flipped the box, so it is set to whatever the model holds after
        // the handler ran, also when the value was not taken over.
        box->setChecked(model.checked());
    });
}

// Drop-down lists without typing: the user's choice sets the index, raising Click.
void MainWindow::bindList(ComboBox& model, QComboBox* list) {
    bindSlot(model.changed, [&model, list] {
        // Clearing and filling the list moves its current index; the blocker keeps those steps
        // from being sent out as signals.
        const QSignalBlocker quiet(list);
        // The entries are filled in again only when their number differs, so an ordinary change
        // just touches the index and the enabled state.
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
        // The list goes back to the model's index in case the model ended up with another one than
        // the user picked.
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(model.listIndex());
    });
}

void MainWindow::bindButton(Button& model, QPushButton* button, std::function<void()> handler) {
    // The caption comes from the model as well, so a handler that changes it there relabels the
    // button through this slot.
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
    // The vector holds owning pointers, so this address stays valid for the slots when panes_
    // grows with the next pane.
    PaneView* view = panes_.back().get();
    // The slots only note the change and start the timer. A burst of datagrams thus costs one
    // document update for each interval and not one for each line.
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
    // Runs every argument-free slot as if its model had just changed. For the panes this marks the
    // text as replaced, and refreshPanes() below writes it at once without waiting for the timer.
    for (const auto& mirror : mirrors_) {
        mirror();
    }
    refreshPanes();
    updateStatus();
    mapPane_->refresh();
}

void MainWindow::updateStatus() {
    // Without a status source the bar shows the values of a default StationStatus.
    const StationStatus s = statusSource_ ? statusSource_() : StationStatus{};
    if (s.udpPort > 0) {
        QString text = QStringLiteral("Listening on UDP port %1 (all addresses)").arg(s.udpPort);
        bool asked = false;
        // Spaces around the number are allowed; an empty box or one with letters fails to convert
        // and counts as different. Listening on 10110 with 10111 in the box adds the box's text
        // and turns the line red.
        const int port = latin1(form_.TBUdpPort.text()).trimmed().toInt(&asked);
        if (!asked || port != s.udpPort) {
            text +=
                QStringLiteral(" - not the port box's \"%1\"").arg(latin1(form_.TBUdpPort.text()));
            statusListen_->setStyleSheet(QStringLiteral("color: rgb(190, 0, 0)"));
        } else {
            // A style sheet stays on the label until it is replaced, so the red has to be taken
            // off explicitly.
            statusListen_->setStyleSheet(QString());
        }
        statusListen_->setText(text);
    } else {
        statusListen_->setStyleSheet(QString());
        statusListen_->setText(QStringLiteral("Not listening"));
    }
    statusRate_->setText(
        QStringLiteral("%1 datagrams in the last minute").arg(s.datagramsLastMinute));
    statusLast_->setText(s.lastDatagram
                             ? QStringLiteral("Last: %1").arg(latin1(paneDateTime(*s.lastDatagram)))
                             : QStringLiteral("Last: none yet"));
    // Until the status names a destination, the one derived from the form's spot host is shown.
    statusSpots_->setText(
        QStringLiteral("Spots to %1")
            .arg(latin1(s.spots.destination.empty() ? spotDestination(form_.spotHost())
                                                    : s.spots.destination)));
    // The log's state, the feeds', the openings' and failing spots, as they change. The count
    // caption counts a spot that could not be sent: the bar says so.
    std::string text;
    // Empty parts are passed over and the others are separated by three spaces, so "", "A", "B"
    // gives "A   B". The spots text joins in only while spots fail or some have failed.
    for (const std::string& more :
         {s.log, s.feeds, s.opening,
          s.spots.failing || s.spots.failed ? s.spotsText : std::string()}) {
        if (!more.empty()) {
            text += text.empty() ? "" : "   ";
            text += more;
        }
    }
    statusLog_->setText(QString::fromStdString(text));
    statusLog_->setVisible(!text.empty());
}

void MainWindow::restoreWindowState() {
    if (form_.iniPath.empty()) {
        return;
    }
    const SettingsStore store(form_.services().fs, form_.iniPath);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    if (const auto g = store.get(kWindowGeometryKey)) {
        // The four numbers are x, y, width and height, in the order saveWindowState() joins them.
        QSize size((*g)[2], (*g)[3]);
        // The limit of the screen is applied last, so it wins over the smallest size here: a
        // stored 3000 x 2000 becomes 1920 x 1040 where that is the available area.
        size = size.expandedTo(minimumSizeHint());
        if (available.isValid()) {
            size = size.boundedTo(available.size());
        }
        resize(size);
        const QPoint at((*g)[0], (*g)[1]);
        // A place on a screen that is gone is forgotten: the window manager chooses.
        for (const QScreen* s : QGuiApplication::screens()) {
            // It is enough that part of the window would lie on a screen.
            if (s->availableGeometry().intersects(QRect(at, size))) {
                move(at);
                break;
            }
        }
    } else if (available.isValid()) {
        // Room for the window manager's frame, so the status bar stays on the screen.
        resize(size().boundedTo(available.size() - QSize(16, 48)));
        // The map gets two fifths of the width but not less than its minimum: 400 of 1000, with
        // 600 left for the station panel.
        const int mapWidth = std::max(sideTabs_->minimumWidth(), width() * 2 / 5);
        splitter_->setSizes({width() - mapWidth, mapWidth});
    }
    // Applied after the window has its size, because the splitter fits the two widths to the room
    // it has; a stored split replaces the default one.
    if (const auto split = store.get(kMapSplitKey)) {
        splitter_->setSizes({(*split)[0], (*split)[1]});
    }
    if (const auto period = store.get(kMapPeriodKey)) {
        mapPane_->setPeriodIndex((*period)[0]);
    }
    if (store.get(kWindowMaximizedKey)) {
        // Comes after resize() and move(), so the window has a normal size and place to return to
        // when it is no longer maximized.
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void MainWindow::saveWindowState() {
    if (form_.iniPath.empty()) {
        return;
    }
    const bool maximized = isMaximized();
    // While maximized, the geometry to return to is stored and not the full-screen one. Otherwise
    // pos() and size() are the counterparts of the move() and resize() used on restoring.
    const QRect normal = maximized ? normalGeometry() : QRect(pos(), size());
    const QList<int> split = splitter_->sizes();
    const std::string geometry = joined({normal.x(), normal.y(), normal.width(), normal.height()});
    // The split is stored only as a pair of widths, since restoreWindowState() reads two values.
    const std::string splitText = split.size() == 2 ? joined({split[0], split[1]}) : std::string();
    const std::string period = std::to_string(mapPane_->periodIndex());
    std::vector<SettingsStore::Entry> entries = {{kWindowGeometryKey.name, geometry},
                                                 {kWindowMaximizedKey.name, maximized ? "1" : "0"},
                                                 {kMapPeriodKey.name, period}};
    if (!splitText.empty()) {
        entries.push_back({kMapSplitKey.name, splitText});
    }
    SettingsStore(form_.services().fs, form_.iniPath).writeAll(entries);
}

void MainWindow::schedulePaneRefresh() {
    // A running timer is left alone: starting it again on each append would push the refresh back
    // for as long as text keeps coming.
    if (!paneRefresh_->isActive()) {
        paneRefresh_->start();
    }
}

void MainWindow::refreshPanes() {
    for (auto& pane : panes_) {
        // Unchanged panes are skipped, because flush() moves the caret and scrolls down, which
        // would take away a selection the user is making there.
        if (pane->dirty()) {
            pane->flush();
        }
    }
}

// Serves the three text boxes and the two clickable labels. A loss of focus is reported to the
// form and still reaches the box, which needs it to update its caret; a key or click used on a
// label ends here.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Switching to another application or opening a menu is not leaving the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Without this test, switching to another window to copy a callsign would already count as
        // having left the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == tbCallsign_) {
                forwardEvent(form_.TBCallsign.LostFocus, [this] { form_.TBCallsign_LostFocus(); });
            } else if (watched == tbLocator_) {
                forwardEvent(form_.TBLocator.LostFocus, [this] { form_.TBLocator_LostFocus(); });
            } else if (watched == tbUdpPort_) {
                forwardEvent(form_.TBUdpPort.LostFocus, [this] { form_.TBUdpPort_LostFocus(); });
            }
        }
    } else if (event->type() == QEvent::KeyPress &&
               (watched == lViewTrace_ || watched == lBestDX_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the number pad, so both are asked for.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            if (watched == lViewTrace_) {
                forwardEvent(form_.LViewTrace.Click, [this] { form_.LViewTrace_Click(); });
            } else {
                forwardEvent(form_.LBestDX.Click, [this] { form_.LBestDX_Click(); });
            }
            // The key is used up, so neither the label nor its parents handle it again.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The cast holds because this filter is installed on widgets only.
        auto* widget = static_cast<QWidget*>(watched);
        // Counts on release and inside the widget, as for a button: pressing on the label,
        // dragging off it and letting go does nothing.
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
    // Events not used above go on to their widget as usual, including mouse releases in the text
    // boxes.
    return QWidget::eventFilter(watched, event);
}

}  // namespace brenlow
