// /api/coastline: GeoJSON shorelines around the station, for the page's map.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "geo/azimuthal.h"
#include "geo/locator.h"
#include "geo/shorelines.h"
#include "web/web_api.h"
#include "web/web_data.h"

namespace brenlow {
namespace {

// Only the station's locator matters to the coastline.
class StationAt final : public WebData {
  public:
    explicit StationAt(std::string locator) : locator_(std::move(locator)) {}
    WebStatus status() const override {
        WebStatus s;
        s.locator = locator_;
        return s;
    }
    // The lists, records and range stay empty whatever is asked, so an answer can draw only on
    // status().
    std::vector<WebItem> dx(std::optional<LocalTime>, std::size_t) const override { return {}; }
    std::vector<WebItem> spots(std::optional<LocalTime>, std::size_t) const override { return {}; }
    WebRecords records() const override { return {}; }
    std::vector<WebRangePoint> range(int) const override { return {}; }

  private:
    std::string locator_;
};

TEST(CoastlineApiTest, GeoJsonWithinTheRadiusAskedFor) {
    const StationAt station("JM19HN");
    // Centred on the same locator the station reports, so distances below are measured from the
    // station without relying on the answer itself.
    const AzimuthalProjection projection(LocatorLatitude("JM19HN"), LocatorLongitude("JM19HN"));
    for (const double km : {150.0, 1200.0}) {
        const HttpAnswer answer =
            answerGet(station, QUrl(QStringLiteral("/api/coastline?km=%1").arg(km)));
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "application/geo+json");
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
        // Stops here on malformed JSON, since the fields read below would silently come back as
        // defaults.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonObject root = doc.object();
        EXPECT_EQ(root["type"].toString(), "MultiLineString");
        // Status, content type and geometry type are checked before this, so they are tested even
        // without shoreline data. Skipping leaves the whole test, so the 1200 km round is not
        // tried either.
        if (!root["available"].toBool()) {
            GTEST_SKIP() << "gmt-gshhg-low is not installed";
        }
        const QJsonArray lines = root["coordinates"].toArray();
        // An empty list would let the loops below pass without checking a single point.
        ASSERT_FALSE(lines.isEmpty()) << km;
        for (const QJsonValue& line : lines) {
            // A line needs two positions to be drawn.
            ASSERT_GE(line.toArray().size(), 2) << km;
            for (const QJsonValue& position : line.toArray()) {
                // GeoJSON puts longitude first, while distanceKm() takes latitude first.
                const QJsonArray lonLat = position.toArray();
                ASSERT_EQ(lonLat.size(), 2);
                const double lon = lonLat[0].toDouble();
                const double lat = lonLat[1].toDouble();
                ASSERT_TRUE(lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90);
                // The last decimal kept moves a point by up to some 8 m.
                ASSERT_LE(projection.distanceKm(lat, lon), km + 0.01) << lat << ", " << lon;
            }
        }
    }
}

TEST(CoastlineApiTest, RefusesBadRadiiAndSaysWhenThereIsNoData) {
    const StationAt station("JM19HN");
    // Two numbers out of range, a word, and "nan", which can parse as a double yet compares false
    // with every bound.
    for (const char* target : {"/api/coastline?km=0", "/api/coastline?km=20016",
                               "/api/coastline?km=far", "/api/coastline?km=nan"}) {
        EXPECT_EQ(answerGet(station, QUrl(QString::fromLatin1(target))).status, 400) << target;
    }
    // With no km in the query, the 503 cannot stem from a refused radius.
    EXPECT_EQ(answerGet(StationAt(""), QUrl(QStringLiteral("/api/coastline"))).status, 503);
    // Called directly to name a data path that does not exist. The result is still valid GeoJSON,
    // with the flag that makes the test above skip; the comparison is on exact text, so key order
    // counts.
    EXPECT_EQ(coastlineGeoJson(39.6, 2.6, 500, "/nonexistent"),
              R"({"type":"MultiLineString","available":false,"coordinates":[]})");
}

}  // namespace
}  // namespace brenlow
