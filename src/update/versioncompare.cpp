#include "update/versioncompare.h"

namespace {

// The digits from position i on, without leading zeros; i moves past them.
QStringView digitRun(const QString& text, qsizetype& i)
{
    const qsizetype start = i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    qsizetype first = start;
    while (first < i - 1 && text[first] == u'0')
        ++first;
    return QStringView(text).mid(first, i - first);
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const QStringView x = digitRun(a, i);
            const QStringView y = digitRun(b, j);
            // Without leading zeros the longer run is the larger number.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y); order != 0)
                return order < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}
