// The long time format without its time-zone part.
#include "platform/UserLocale.h"

#include <gtest/gtest.h>

TEST(TimeFormat, DropsTheZoneAndItsSpace) {
    // Each pair is a format and the result expected: "t" or "tttt" goes with the space beside it,
    // while a "t" inside quotes, even after a doubled quote, is literal text and stays.
    const std::vector<std::pair<QString, QString>> Cases = {
        {"HH:mm:ss", "HH:mm:ss"},
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"HH:mm:ss tttt", "HH:mm:ss"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"HH 'h' mm 'min' ss 's' t", "HH 'h' mm 'min' ss 's'"},
        {"HH:mm:ss 'tout' t", "HH:mm:ss 'tout'"},
        {"HH:mm:ss 'l''t' t", "HH:mm:ss 'l''t'"},
    };
    for (const auto& [Format, Expected] : Cases)
        EXPECT_EQ(TimeFormatWithoutZone(Format), Expected) << Format.toStdString();
}
