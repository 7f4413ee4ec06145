// File masks with "*" and "?", matched without regard to case; "*.*" matches every name.
#pragma once

#include <QString>

bool MatchesMask(const QString& Name, const QString& Mask);
