// The clock of the status bar shows the time in the system's long time format, without the time-zone
// part that some systems add to it: the clock shows the time of day only.
#pragma once

#include <QString>

// Format without its time-zone fields ("t" runs outside quotes) and the space that set them apart.
QString ClockFormat(const QString& LongTimeFormat);
