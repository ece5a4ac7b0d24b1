#include "NaturalCompare.h"

#include <QChar>

namespace {

// Compares two digit runs by value without converting them (runs may be long).
int compareDigitRuns(QStringView a, QStringView b) {
    auto stripZeros = [](QStringView s) {
        qsizetype i = 0;
        while (i + 1 < s.size() && s[i] == u'0')
            ++i;
        return s.mid(i);
    };
    const QStringView x = stripZeros(a);
    const QStringView y = stripZeros(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

} // namespace

int naturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            if (int c =
                    compareDigitRuns(QStringView(a).mid(i, ie - i), QStringView(b).mid(j, je - j)))
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        // The same character compares equal; only differing ones need the
        // case folding and the locale's comparison.
        if (a[i] == b[j]) {
            ++i;
            ++j;
            continue;
        }
        const QString ca = a.mid(i, 1).toCaseFolded();
        const QString cb = b.mid(j, 1).toCaseFolded();
        if (int c = ca.localeAwareCompare(cb))
            return c < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    // Equal ignoring case: fall back to an exact order so sorting is stable.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
