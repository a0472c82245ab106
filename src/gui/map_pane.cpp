#include "gui/map_pane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace brenlow {
namespace {

// New DX arriving in a burst cost one redraw.
constexpr int kRefreshDelayMs = 200;
constexpr int kAgeingMs = 60 * 1000;
constexpr double kMaxZoom = 64;

}  // namespace

// The drawing surface: paints the view's scene and finds dots under the mouse.
class MapCanvas final : public QWidget {
  public:
    explicit MapCanvas(DxMapPane& pane) : QWidget(&pane), view_(pane) {
        setMouseTracking(true);
        setMinimumSize(160, 160);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setToolTip(QStringLiteral("Wheel: zoom; double-click: fit all"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawMap(painter, QRectF(rect()), view_.scene_, zoom_);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const int dot = hitTest(QRectF(rect()), view_.scene_, zoom_, help->pos());
            if (dot >= 0) {
                QToolTip::showText(help->globalPos(), describeDot(view_.scene_.dots[dot]), this);
            } else {
                QToolTip::showText(help->globalPos(), toolTip(), this);
            }
            return true;
        }
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            view_.showDetails(hitTest(QRectF(rect()), view_.scene_, zoom_, e->position()));
        }
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        zoom_.zoom = 1;
        update();
    }
    void wheelEvent(QWheelEvent* e) override {
        const double steps = e->angleDelta().y() / 120.0;
        zoom_.zoom = std::clamp(zoom_.zoom * std::pow(1.25, steps), 1.0, kMaxZoom);
        update();
    }

  private:
    DxMapPane& view_;
    MapView zoom_;
};

DxMapPane::DxMapPane(MapDataSource& source, const Clock& clock, QWidget* parent)
    : QWidget(parent), source_(&source), clock_(clock) {
    period_ = new QComboBox(this);
    for (const MapPeriod& p : kMapPeriods) {
        period_->addItem(QString::fromLatin1(p.label));
    }
    period_->setCurrentIndex(1);
    period_->setToolTip(QStringLiteral("Which receptions and range the map shows"));
    auto* periodLabel = new QLabel(QStringLiteral("&Period:"), this);
    periodLabel->setBuddy(period_);

    canvas_ = new MapCanvas(*this);
    // Tabbing into the map lands on its period list.
    setFocusProxy(period_);
    details_ = new QLabel(this);
    details_->setTextFormat(Qt::PlainText);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details_->setWordWrap(true);
    details_->setText(QStringLiteral("Click a dot for its details."));

    auto* top = new QHBoxLayout;
    top->addWidget(periodLabel);
    top->addWidget(period_);
    top->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(top);
    column->addWidget(canvas_, 1);
    column->addWidget(details_);

    pending_ = new QTimer(this);
    pending_->setSingleShot(true);
    pending_->setInterval(kRefreshDelayMs);
    connect(pending_, &QTimer::timeout, this, [this] { refresh(); });
    ageing_ = new QTimer(this);
    ageing_->setInterval(kAgeingMs);
    connect(ageing_, &QTimer::timeout, this, [this] { refresh(); });
    ageing_->start();
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    setSource(source);
}

DxMapPane::~DxMapPane() {
    source_->changed = nullptr;
}

void DxMapPane::setSource(MapDataSource& source) {
    source_->changed = nullptr;
    source_ = &source;
    source_->changed = [this] { scheduleRefresh(); };
    scheduleRefresh();
}

int DxMapPane::periodIndex() const {
    return period_->currentIndex();
}

void DxMapPane::setPeriodIndex(int index) {
    if (index >= 0 && index < period_->count()) {
        period_->setCurrentIndex(index);
    }
}

void DxMapPane::scheduleRefresh() {
    if (!pending_->isActive()) {
        pending_->start();
    }
}

void DxMapPane::refresh() {
    const MapPeriod& period =
        kMapPeriods[std::clamp(period_->currentIndex(), 0, int(std::size(kMapPeriods)) - 1)];
    MapDataSource::Query query;
    query.span = period.span;
    query.now = clock_.now();
    query.stationLocator = stationLocator_ ? stationLocator_() : std::string();
    scene_ = source_->scene(query);
    scene_.periodLabel = period.label;
    canvas_->update();
}

void DxMapPane::showDetails(int dot) {
    if (dot < 0 || dot >= int(scene_.dots.size())) {
        details_->setText(QStringLiteral("Click a dot for its details."));
        return;
    }
    details_->setText(
        describeDot(scene_.dots[dot]).replace(QLatin1Char('\n'), QStringLiteral("   ")));
}

}  // namespace brenlow
