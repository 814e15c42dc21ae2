/*
 * Checks the projection of city coordinates and the text file that stores the cities. The
 * projection is compared with separately computed figures and then reversed. The file tests append
 * and read back cities in a temporary folder, then feed the reader hand-written lines of which
 * only the usable ones may survive.
 */
#include "app/shell/citylist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/fs/tempfolder.h"
#include "platform/text/utf8.h"

namespace pelta::app {
namespace {

TEST(CityList, MercatorOfMoscowAndBackToATenThousandthOfADegree) {
    // x = 37.6173e7; y = ln(tan(-55.7558° / 2 + 45°)) · 180/π · 1e7, worked out apart.
    const dbaccess::MapPoint moscow = cityPoint(37.6173, 55.7558);
    EXPECT_NEAR(moscow.x, 376173000.0, 1e-3);
    // The y axis is negated: northern latitudes give negative values, and 60° south below gives a
    // positive one.
    EXPECT_NEAR(moscow.y, -674630748.74, 0.01);
    // The places cover both signs of longitude and latitude, so a sign lost in either direction
    // would show.
    for (const auto& [longitude, latitude] :
         {std::pair{37.6173, 55.7558}, {-58.3816, -60.0}, {18.9553, 70.0}}) {
        const dbaccess::MapPoint point = cityPoint(longitude, latitude);
        double backLongitude = 0, backLatitude = 0;
        pointToGeographic(point.x, point.y, backLongitude, backLatitude);
        EXPECT_NEAR(backLongitude, longitude, 1e-4);
        EXPECT_NEAR(backLatitude, latitude, 1e-4);
    }
    EXPECT_NEAR(cityPoint(0, -60.0).y, 754561292.90, 0.01);
    EXPECT_NEAR(cityPoint(0, 70.0).y, -994319645.24, 0.01);
}

TEST(CityList, ALongNameIsCutTo34CharactersAndFoundAgain) {
    fs::TempFolder folder("pelta-city");
    const auto path = folder.path() / "city.dat";
    const std::string longName = "Петропавловск-Камчатский-Северный-Дальний"; // 41 characters
    std::string error;
    ASSERT_TRUE(appendCity(path, longName, 158.65, 53.0167, error)) << error;
    ASSERT_TRUE(appendCity(path, "Тула", 37.6, 54.2, error)) << error;
    const std::vector<City> cities = readCityFile(path);
    ASSERT_EQ(cities.size(), 2u);
    // The stored name is cut by characters, not bytes; each Cyrillic letter takes two bytes in
    // UTF-8.
    EXPECT_EQ(cities[0].name, text::cutChars(longName, 34));
    EXPECT_NEAR(cities[0].longitude, 158.65, 1e-9);
    EXPECT_NEAR(cities[0].latitude, 53.0167, 1e-9);
    // "Тула" has 4 characters and gets 30 blanks. Padding counted in bytes would add only 26.
    EXPECT_EQ(text::charLength(cities[1].name), 34u); // padded with blanks by characters
    EXPECT_EQ(cityLine("Тула", 37.6, 54.2), "Тула" + std::string(30, ' ') + " 37.6000 54.2000");
}

TEST(CityList, BadLinesAreLeftOut) {
    fs::TempFolder folder("pelta-city");
    const auto path = folder.path() / "city.dat";
    std::ofstream out(path, std::ios::binary);
    // The names below are written 8 characters wide, so 26 blanks complete the 34-character name
    // field and the numbers start where the reader expects them.
    const std::string pad(26, ' ');
    out << "\xEF\xBB\xBF"
        << "Moscow  " << pad << " 37.6173 55.7558\r\n"; // BOM and CRLF
    out << "Pole    " << pad << " 0.0000 95.0000\n";    // beyond the pole
    out << "Edge    " << pad << " 0.0000 -90.0000\n";   // y would be infinite
    out << "Words   " << pad << " abc def\n";
    out << std::string(300, 'x') << "\n"; // no numbers in 255 characters
    out << "short\n";
    out << "Oslo    " << pad << " 10.7522 59.9139\n";
    // Closing flushes the stream; without it the reader could see an incomplete file.
    out.close();
    const std::vector<City> cities = readCityFile(path);
    ASSERT_EQ(cities.size(), 2u);
    // The byte order mark is not part of the name, while the padding is: 6 letters and 28 blanks
    // make 34.
    EXPECT_EQ(cities[0].name, "Moscow" + std::string(28, ' '));
    EXPECT_NEAR(cities[0].latitude, 55.7558, 1e-9);
    EXPECT_EQ(cities[1].name.substr(0, 4), "Oslo");
    // A missing file gives an empty list instead of an exception.
    EXPECT_TRUE(readCityFile(folder.path() / "absent.dat").empty());
}

} // namespace
} // namespace pelta::app
