#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "map/history_chart.h"
#include "platform/clock.h"

class QButtonGroup;
class QTimer;

namespace brenlow {

class HistoryCanvas;

// The log's hourly history as two charts, one above the other: datagrams per hour and the
// farthest per hour, over the period its buttons choose. Read from the log file while shown,
// anew every few minutes, since the station writes an hour's row as it goes.
class HistoryPane final : public QWidget {
  public:
    HistoryPane(const Clock& clock, QWidget* parent = nullptr);
    ~HistoryPane() override;

    // The station log to read (read-only, a connection of its own); "" shows no history.
    void setLogPath(std::string path);
    int periodIndex() const { return period_; }
    void setPeriodIndex(int index);
    // Reads the log and redraws at once.
    void refresh();
    const HistoryChart& chart(HistoryChartKind kind) const {
        return charts_[kind == HistoryChartKind::kRate ? 0 : 1];
    }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    const Clock& clock_;
    std::string path_;
    int period_ = 0;
    std::array<HistoryChart, 2> charts_;
    std::array<HistoryCanvas*, 2> canvases_{};
    QButtonGroup* buttons_ = nullptr;
    QTimer* reread_ = nullptr;
};

}  // namespace brenlow
