#include "filelist/NameOrder.h"

#include <algorithm>

namespace filelist {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The run of digits, or of other characters, that starts at `at`.
QStringView runAt(const QString& name, qsizetype at) {
    const bool digits = isDigit(name[at]);
    qsizetype end = at;
    while (end < name.size() && isDigit(name[end]) == digits)
        ++end;
    return QStringView(name).sliced(at, end - at);
}

// Two runs of digits by their value, whatever leading zeros they carry.
int compareNumbers(QStringView a, QStringView b) {
    const auto significant = [](QStringView digits) {
        qsizetype zeros = 0;
        while (zeros + 1 < digits.size() && digits[zeros] == u'0')
            ++zeros;
        return digits.sliced(zeros);
    };
    const QStringView valueA = significant(a);
    const QStringView valueB = significant(b);
    if (valueA.size() != valueB.size())
        return valueA.size() < valueB.size() ? -1 : 1;
    return valueA.compare(valueB);
}

int compareByName(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView runA = runAt(a, i);
        const QStringView runB = runAt(b, j);
        const bool numbers = isDigit(runA.front()) && isDigit(runB.front());
        const int order = numbers ? compareNumbers(runA, runB) : runA.compare(runB, Qt::CaseInsensitive);
        if (order != 0)
            return order;
        i += runA.size();
        j += runB.size();
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Alike but for case or leading zeros: still one order, the same every time.
    return a.compare(b, Qt::CaseSensitive);
}

} // namespace

bool comesBeforeByName(const QString& a, const QString& b) {
    return compareByName(a, b) < 0;
}

void sortByName(QStringList& names) {
    std::sort(names.begin(), names.end(), comesBeforeByName);
}

} // namespace filelist
