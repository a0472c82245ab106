#pragma once

#include <QByteArray>
#include <QUrl>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "station/live_map_data.h"
#include "web/http_request.h"
#include "web/web_data.h"

namespace brenlow {

struct HttpAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The answer to a GET of `url` (a request target as the HTTP library parsed it): the page's
// files from the program's resources, and the JSON API under /api/.
HttpAnswer answerGet(const WebData& data, const QUrl& url);

// The body of /api/map: the scene of `period` (one mark per ship) with the rules the page
// draws it by: the projection's Earth radius, the fitted extent and its ring step, the marks
// beyond it at the rim, the range outline, the usual range and the sectors open now.
std::string mapJson(const MapScene& scene, const MapPeriod& period);

// The body of /api/status: the station's state as a JSON object.
std::string statusJson(const WebData& data);

// The body of /api/coastline: the shorelines within `radiusKm` of the station as a GeoJSON
// MultiLineString (lon, lat), simplified for a view of that radius on some 800 pixels, with
// "available": false and no lines where the shoreline data is not installed.
std::string coastlineGeoJson(double latitude, double longitude, double radiusKm,
                             const std::string& directory);

}  // namespace brenlow
