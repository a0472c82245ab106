/*
 * Shows the DX map with its period list and a details line, and lets the user zoom, pan and pick
 * dots. A change in the data source starts a short timer, whose end makes the pane fetch a new
 * scene and repaint the canvas. The canvas reads the pane's scene but keeps its own zoom and pan,
 * so moving the view only repaints and never queries the source. Clicks travel the other way, from
 * the canvas's hit test to the pane's details label. The source must outlive the pane or be
 * replaced first, as the pane writes to it on destruction.
 */
#include "gui/map_pane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "station/map_scene.h"

namespace brenlow {
namespace {

// New DX arriving in a burst cost one redraw.
constexpr int kRefreshDelayMs = 200;
constexpr int kAgeingMs = 60 * 1000;
constexpr double kMaxZoom = 64;
// Out to a world view from the smallest fitted one.
constexpr double kMinZoom = 0.02;

}  // namespace

// The drawing surface: paints the view's scene and finds dots under the mouse. Zoom and pan
// keep the place under the pointer where it is.
class MapCanvas final : public QWidget {
  public:
    explicit MapCanvas(DxMapPane& pane) : QWidget(&pane), view_(pane) {
        setMouseTracking(true);
        setMinimumSize(160, 160);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(QStringLiteral(
            "Wheel or + and -: zoom at the pointer; drag or arrows: pan; 0 or double-click: "
            "the fitted view; A: fit all DX; L: fold the legend"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawMap(painter, QRectF(rect()), view_.scene_, zoom_);
    }
    // The dot is looked up when the tooltip is asked for, because dots are painted and have no
    // widgets of their own. Returning true keeps QWidget from handling the same event again.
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
            dragFrom_ = e->position();
            dragged_ = false;
            // A press that hits no dot passes a negative index, which brings the hint text back.
            view_.showDetails(hitTest(QRectF(rect()), view_.scene_, zoom_, e->position()));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if ((e->buttons() & Qt::LeftButton) == 0) {
            return;
        }
        const QPointF moved = e->position() - dragFrom_;
        // A hand tremor during a click must not pan. A move of 2 right and 1 down adds up to 3 and
        // is ignored; 2 and 2 reach 4 and start the drag. The start point stays put until then, so
        // the first pan covers the whole distance.
        if (!dragged_ && moved.manhattanLength() < 4) {
            return;
        }
        dragged_ = true;
        panBy(moved);
        dragFrom_ = e->position();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { resetView(); }
    void wheelEvent(QWheelEvent* e) override {
        // An ordinary wheel notch reports 120, so one notch up multiplies by 1.25, one down by 0.8
        // and two up by 1.5625. Smaller steps from fine wheels scale in proportion.
        zoomAt(e->position(), std::pow(kZoomStep, e->angleDelta().y() / 120.0));
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Arrow keys move by an eighth of the shorter side: 50 pixels on an 800 by 400 canvas.
        // They move the view, so the Left key shifts the drawing to the right.
        const double panPx = std::min(width(), height()) / 8.0;
        switch (e->key()) {
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                zoomAt(QRectF(rect()).center(), kZoomStep);
                break;
            case Qt::Key_Minus:
                zoomAt(QRectF(rect()).center(), 1 / kZoomStep);
                break;
            case Qt::Key_0:
                resetView();
                break;
            case Qt::Key_A:
                zoom_.fitAll = !zoom_.fitAll;
                update();
                break;
            case Qt::Key_L:
                zoom_.legendFolded = !zoom_.legendFolded;
                update();
                break;
            case Qt::Key_Left:
                panBy(QPointF(panPx, 0));
                break;
            case Qt::Key_Right:
                panBy(QPointF(-panPx, 0));
                break;
            case Qt::Key_Up:
                panBy(QPointF(0, panPx));
                break;
            case Qt::Key_Down:
                panBy(QPointF(0, -panPx));
                break;
            default:
                QWidget::keyPressEvent(e);
        }
    }

  private:
    static constexpr double kZoomStep = 1.25;

    // Built anew on each call, because it depends on the widget's size, the scene and the zoom,
    // which can all change between calls.
    MapTransform transform() const { return MapTransform(QRectF(rect()), view_.scene_, zoom_); }
    // The drawing follows the pointer. Screen y grows downwards and map y upwards, hence the
    // opposite signs: at 2 pixels per km, a drag of 10 right and 10 down changes the pan by -5 and
    // +5 km.
    void panBy(QPointF pixels) {
        const double perPx = 1 / transform().pixelsPerKm();
        zoom_.panKm.x -= pixels.x() * perPx;
        zoom_.panKm.y += pixels.y() * perPx;
        update();
    }
    // Reads the map place under the pointer before and after the zoom changes, then pans by the
    // difference. If x was 100 km and reads 80 afterwards, the pan gains 20. The second transform
    // must be built after the new zoom is set. At a limit the zoom stays the same, so the
    // difference is nil.
    void zoomAt(QPointF pointer, double factor) {
        const MapPoint under = transform().fromScreen(pointer);
        zoom_.zoom = std::clamp(zoom_.zoom * factor, kMinZoom, kMaxZoom);
        const MapPoint now = transform().fromScreen(pointer);
        zoom_.panKm.x += under.x - now.x;
        zoom_.panKm.y += under.y - now.y;
        update();
    }
    // Folding the legend is a choice about the display and not the view, so it survives the reset.
    void resetView() {
        const bool folded = zoom_.legendFolded;
        zoom_ = MapView{};
        zoom_.legendFolded = folded;
        update();
    }

    DxMapPane& view_;
    // Kept here and not in the scene, so a refresh that replaces the scene leaves the user's view
    // alone.
    MapView zoom_;
    QPointF dragFrom_;
    bool dragged_ = false;
};

DxMapPane::DxMapPane(MapDataSource& source, const Clock& clock, QWidget* parent)
    : QWidget(parent), source_(&source), clock_(clock) {
    period_ = new QComboBox(this);
    for (const MapPeriod& p : kMapPeriods) {
        period_->addItem(QString::fromLatin1(p.label));
    }
    // Set before the change signal is connected, so it triggers no refresh while the pane is half
    // built.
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
    // Two lines always, so showing a dot's details never resizes (and so moves) the map.
    details_->setFixedHeight(details_->fontMetrics().lineSpacing() * 2 + 4);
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
    // Time passing changes the result even without new data, since each query carries the current
    // time.
    connect(ageing_, &QTimer::timeout, this, [this] { refresh(); });
    ageing_->start();
    connect(period_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // Comes last because it starts the pending timer, which must exist by then.
    setSource(source);
}

// The callback captures this pane, so it has to be removed before the pane goes. The source must
// still be alive here.
DxMapPane::~DxMapPane() {
    source_->changed = nullptr;
}

// The old source is released before the new one is hooked up, so passing the same source again, as
// the constructor does, also works. A source holds one callback, and this replaces it.
void DxMapPane::setSource(MapDataSource& source) {
    source_->changed = nullptr;
    source_ = &source;
    source_->changed = [this] { scheduleRefresh(); };
    scheduleRefresh();
}

int DxMapPane::periodIndex() const {
    return period_->currentIndex();
}

// An index outside the list leaves the current choice as it is.
void DxMapPane::setPeriodIndex(int index) {
    if (index >= 0 && index < period_->count()) {
        period_->setCurrentIndex(index);
    }
}

// A running timer is not restarted, so a steady stream of changes can't put the redraw off.
// Changes at 0, 50 and 150 ms share one refresh at about 200 ms.
void DxMapPane::scheduleRefresh() {
    if (!pending_->isActive()) {
        pending_->start();
    }
}

// With nothing selected the combo box gives -1, which the clamp turns into the first period. The
// label is set after the query because the whole scene is replaced.
void DxMapPane::refresh() {
    const MapPeriod& period =
        kMapPeriods[std::clamp(period_->currentIndex(), 0, int(std::size(kMapPeriods)) - 1)];
    MapDataSource::Query query;
    query.span = period.span;
    query.now = clock_.now();
    query.stationLocator = stationLocator_ ? stationLocator_() : std::string();
    scene_ = source_->scene(query);
    // One mark per ship: thousands of receptions of a few ships would hide each other.
    keepOneMarkPerShip(scene_);
    scene_.periodLabel = period.label;
    canvas_->update();
}

// The index refers to the scene as it is now; the label keeps only text, so a later refresh can't
// leave it pointing at another dot. Line breaks become spaces to fit the label's fixed two lines.
void DxMapPane::showDetails(int dot) {
    if (dot < 0 || dot >= int(scene_.dots.size())) {
        details_->setText(QStringLiteral("Click a dot for its details."));
        return;
    }
    details_->setText(
        describeDot(scene_.dots[dot]).replace(QLatin1Char('\n'), QStringLiteral("   ")));
}

}  // namespace brenlow
