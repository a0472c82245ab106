#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "map/map_drawing.h"
#include "station/live_map_data.h"

class QComboBox;
class QLabel;
class QTimer;

namespace brenlow {

class MapCanvas;

// The DX map beside the panes: a period list above the map, the details of the chosen dot
// below it. It redraws shortly after its source changes, and every minute as dots age.
class DxMapPane final : public QWidget {
  public:
    DxMapPane(MapDataSource& source, const Clock& clock, QWidget* parent = nullptr);
    ~DxMapPane() override;

    // Another source (the station log's) in place of the one given at the start.
    void setSource(MapDataSource& source);
    void setStationLocator(std::function<std::string()> locator) {
        stationLocator_ = std::move(locator);
    }
    int periodIndex() const;
    void setPeriodIndex(int index);

    // The scene as drawn now; rebuilt at the next redraw.
    const MapScene& scene() const { return scene_; }
    // Redraws at once (the tests and the first show).
    void refresh();

  private:
    friend class MapCanvas;
    void scheduleRefresh();
    void showDetails(int dot);

    MapDataSource* source_;
    const Clock& clock_;
    std::function<std::string()> stationLocator_;
    MapScene scene_;
    QComboBox* period_ = nullptr;
    QLabel* details_ = nullptr;
    MapCanvas* canvas_ = nullptr;
    QTimer* pending_ = nullptr;
    QTimer* ageing_ = nullptr;
};

}  // namespace brenlow
