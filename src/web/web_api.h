#pragma once

#include <QByteArray>
#include <QUrl>
#include <cstddef>
#include <string>
#include <string_view>

#include "web/web_data.h"

namespace brenlow {

// The longest request line and request head (request line and header lines) a client may send.
inline constexpr std::size_t kMaxRequestLine = 4096;
inline constexpr std::size_t kMaxRequestHead = 16384;

// A look at the bytes a client has sent so far, before the HTTP library parses them: 0 while
// nothing is wrong (the head may still be incomplete), else the 4xx status to answer with.
// Only GET without a body is served, so anything else is refused here.
int screenRequestHead(std::string_view bytes);

struct HttpAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The answer to a GET of `url` (a request target as the HTTP library parsed it): the page's
// files from the program's resources, and the JSON API under /api/.
HttpAnswer answerGet(const WebData& data, const QUrl& url);

// The body of /api/status: the station's state as a JSON object.
std::string statusJson(const WebData& data);

// The body of /api/coastline: the shorelines within `radiusKm` of the station as a GeoJSON
// MultiLineString (lon, lat), simplified for a view of that radius on some 800 pixels, with
// "available": false and no lines where the shoreline data is not installed.
std::string coastlineGeoJson(double latitude, double longitude, double radiusKm,
                             const std::string& directory);

// The reason phrase of the statuses the server answers with.
QByteArray reasonPhrase(int status);

}  // namespace brenlow
