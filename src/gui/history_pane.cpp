/*
 * Shows the station log's hourly history as two charts for the period chosen with the buttons. A
 * new path, a chosen period, the pane being shown and the timer all end in refresh(), which
 * rebuilds both charts from the log and asks the canvases to repaint. The canvases read the pane's
 * own chart array, so nothing is copied to them.
 */
#include "gui/history_pane.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "station_log/station_log.h"

namespace brenlow {
namespace {

constexpr int kRereadMs = 5 * 60 * 1000;

}  // namespace

// One chart, drawn by the same code as brenlow-log's PNG.
class HistoryCanvas final : public QWidget {
  public:
    HistoryCanvas(const HistoryChart& chart, QWidget* parent) : QWidget(parent), chart_(chart) {
        setMinimumSize(200, 140);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawHistoryChart(painter, QRectF(rect()), chart_);
    }

  private:
    // Refers to an element of HistoryPane's charts_; refresh() assigns into that element, and the
    // next paint draws the new content.
    const HistoryChart& chart_;
};

HistoryPane::HistoryPane(const Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    // chart() relies on this order, and refresh() passes each chart's kind on to the log reader,
    // so both are set before the first refresh.
    charts_[0].kind = HistoryChartKind::kRate;
    charts_[1].kind = HistoryChartKind::kRange;
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Period:"), this));
    buttons_ = new QButtonGroup(this);
    buttons_->setExclusive(true);
    for (int i = 0; i < int(std::size(kHistoryPeriods)); ++i) {
        auto* button = new QPushButton(QString::fromLatin1(kHistoryPeriods[i].button), this);
        button->setCheckable(true);
        button->setChecked(i == period_);
        button->setToolTip(QStringLiteral("Show the %1").arg(kHistoryPeriods[i].label));
        buttons_->addButton(button, i);
        top->addWidget(button);
    }
    top->addStretch(1);
    // idClicked comes from the user's clicks only, so setChecked() in setPeriodIndex() does not
    // lead back here.
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) { setPeriodIndex(id); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(top);
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        canvases_[i] = new HistoryCanvas(charts_[i], this);
        column->addWidget(canvases_[i], 1);
    }
    reread_ = new QTimer(this);
    reread_->setInterval(kRereadMs);
    // A hidden pane skips the read; showEvent() catches up.
    connect(reread_, &QTimer::timeout, this, [this] {
        if (isVisible()) {
            refresh();
        }
    });
    reread_->start();
    refresh();
}

HistoryPane::~HistoryPane() = default;

void HistoryPane::setLogPath(std::string path) {
    path_ = std::move(path);
    refresh();
}

void HistoryPane::setPeriodIndex(int index) {
    if (index < 0 || index >= int(std::size(kHistoryPeriods))) {
        return;
    }
    period_ = index;
    if (QAbstractButton* button = buttons_->button(index)) {
        button->setChecked(true);
    }
    refresh();
}

void HistoryPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void HistoryPane::refresh() {
    const HistoryPeriod& period = kHistoryPeriods[period_];
    // Up to the end of the current hour, which is still being counted.
    const LocalTime until =
        std::chrono::floor<std::chrono::hours>(clock_.now()) + std::chrono::hours(1);
    const LocalTime from = until - period.span;
    // Both charts are emptied but keep their period first, so a missing or unreadable log still
    // leaves the right time axis and label.
    for (HistoryChart& chart : charts_) {
        chart.from = std::chrono::floor<std::chrono::hours>(from);
        chart.until = std::chrono::floor<std::chrono::hours>(until);
        chart.periodLabel = period.label;
        chart.hours.clear();
        chart.usual.reset();
    }
    if (!path_.empty()) {
        try {
            const auto log = StationLog::openReadOnly(path_);
            for (HistoryChart& chart : charts_) {
                chart = historyChartFromLog(*log, chart.kind, from, until, period.label);
            }
        } catch (const std::exception&) {
            // No log yet, or one the recorder reports: the charts say there is no history.
        }
    }
    for (HistoryCanvas* canvas : canvases_) {
        canvas->update();
    }
}

}  // namespace brenlow
