#pragma once

#include <QString>

// Compares two version texts the way people read them: runs of digits by
// their value, every other character by itself, so 1.10.0 comes after
// 1.9.35. Negative, zero or positive as a is earlier, equal or later.
int compareVersions(const QString& a, const QString& b);
