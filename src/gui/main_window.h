#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "station/live_map_data.h"
#include "station/station.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace brenlow {

class DatagramActivity;
class DxMapPane;
class HistoryPane;
class PaneView;

// The window: real widgets mirroring Form1's control models. User actions go to the models
// and handlers; model changes come back into the widgets. The models hold the truth.
class MainWindow final : public QWidget {
  public:
    explicit MainWindow(Form1& form);
    ~MainWindow() override;

    // Copies every model into its widget and the caption into the title; start-up changes
    // the models before the window is first shown.
    void syncAll();

    // How long pane updates are gathered before the widgets are redrawn, so a flood of
    // datagrams costs one redraw per pane per period.
    static constexpr int kPaneRefreshMs = 80;
    // Before config.ini says otherwise; never larger than the screen.
    static constexpr QSize kDefaultSize{1280, 760};

    // Where the status bar reads the station's status, once a second: the port really bound,
    // the datagrams, the spots, the log's, the feeds' and the openings' states. Without it the
    // bar says only that nothing listens.
    void setStatusSource(std::function<StationStatus()> source) {
        statusSource_ = std::move(source);
    }
    // What the map draws from: the station's once it is heard, the window's own before.
    LiveMapData& mapData() { return *map_; }
    DxMapPane& mapPane() { return *mapPane_; }
    // The map hears the station that owns the form, not the form alone: its openings and
    // usual range come from there.
    void hearStation(Station& station);
    // The charts of the log's hourly history, beside the map.
    HistoryPane& historyPane() { return *historyPane_; }

    // Size, place, map width and period from config.ini (before the window is shown), and
    // back into it (when it has closed).
    void restoreWindowState();
    void saveWindowState();
    // The status bar's texts, as they are now.
    void updateStatus();
    QStatusBar* statusBar() const { return statusBar_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void arrange();
    void addToolTips();
    void bindModels();
    template <class Slot, class F>
    void bindSlot(Slot& slot, F&& f);
    void bindText(TextBox& model, QLineEdit* edit);
    void bindCheck(CheckBox& model, QCheckBox* box);
    void bindList(ComboBox& model, QComboBox* list);
    void bindButton(Button& model, QPushButton* button, std::function<void()> handler);
    void bindLabel(Label& model, QLabel* label);
    void bindPane(TextPane& model, QPlainTextEdit* edit);
    void schedulePaneRefresh();
    void refreshPanes();

    Form1& form_;

    QGroupBox* frame1_ = nullptr;
    QLabel *label1_ = nullptr, *label2_ = nullptr, *label3_ = nullptr, *label4_ = nullptr,
           *label5_ = nullptr, *label6_ = nullptr, *label7_ = nullptr, *label8_ = nullptr;
    QLineEdit *tbCallsign_ = nullptr, *tbLocator_ = nullptr, *tbUdpPort_ = nullptr;
    QPushButton *cbHelpCallsign_ = nullptr, *command2_ = nullptr, *cStart_ = nullptr,
                *cbResetDx_ = nullptr, *cbResetSpots_ = nullptr;
    QComboBox *cbQRG_ = nullptr, *cbDistance_ = nullptr;
    QCheckBox *cbAutoMon_ = nullptr, *cbRepeaters_ = nullptr, *cbTrace_ = nullptr;
    QLabel *lViewTrace_ = nullptr, *lBestDX_ = nullptr, *lNumSpots_ = nullptr;
    QPlainTextEdit *tbLog_ = nullptr, *tbDX_ = nullptr, *tbSpots_ = nullptr;
    QTimer* paneRefresh_ = nullptr;
    QSplitter* splitter_ = nullptr;
    DxMapPane* mapPane_ = nullptr;
    HistoryPane* historyPane_ = nullptr;
    QTabWidget* sideTabs_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel *statusListen_ = nullptr, *statusRate_ = nullptr, *statusLast_ = nullptr,
           *statusSpots_ = nullptr, *statusLog_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    std::function<StationStatus()> statusSource_;
    LiveMapData mapData_;
    LiveMapData* map_ = &mapData_;
    bool hearsStation_ = false;
    std::vector<std::unique_ptr<PaneView>> panes_;
    std::vector<std::function<void()>> clearOnClose_;
    std::vector<std::function<void()>> mirrors_;
};

}  // namespace brenlow
