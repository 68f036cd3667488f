/*
 * Converts between times or sizes and the text the job list shows or reads. Durations are shown as
 * zero-padded h:m:s, and typed times are parsed into microseconds with whole numbers only. File
 * sizes are shown in binary units, and label text is cut to an estimated width.
 */
#include "core/U_TreelistFormat.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

QString FormatSeconds(int64_t seconds) {
    // Negative durations are shown as 00:00:00.
    if (seconds < 0)
        seconds = 0;
    // Hours do not wrap at 24 and can take more than two digits: 90061 gives "25:01:01".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {

bool IsDigits(QStringView text) {
    // Only ASCII digits count, so a sign, a blank or an empty field is rejected.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<int64_t> ParseTime(const QString& text) {
    const QStringList fields = text.trimmed().split(QLatin1Char(':'));
    // One to three fields are accepted, "s", "m:s" or "h:m:s"; "1:02:03.5" gives 3723 s and 500000
    // µs, so 3723500000.
    if (fields.size() > 3)
        return std::nullopt;
    // The seconds may have a fraction; hours and minutes are whole.
    const QString& secondsField = fields.last();
    const qsizetype dot = secondsField.indexOf(QLatin1Char('.'));
    const QStringView wholeSeconds =
        QStringView(secondsField).left(dot < 0 ? secondsField.size() : dot);
    const QStringView fraction = dot < 0 ? QStringView() : QStringView(secondsField).mid(dot + 1);
    // A dot with nothing after it, as in "3.", fails because the fraction must have at least one
    // digit.
    if (!IsDigits(wholeSeconds) || (dot >= 0 && !IsDigits(fraction)))
        return std::nullopt;

    // Whole numbers all the way, so that every time is exact to the µs; a time beyond what µs
    // in 64 bits hold is none.
    int64_t seconds = 0;
    const auto add = [&seconds](QStringView digits, int64_t unit) {
        bool ok = false;
        const int64_t value = digits.toLongLong(&ok);
        int64_t product = 0;
        return ok && !__builtin_mul_overflow(value, unit, &product) &&
               !__builtin_add_overflow(seconds, product, &seconds);
    };
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        // The field two places before the seconds counts 3600 and the one just before it counts
        // 60.
        if (!IsDigits(fields[i]) || !add(fields[i], fields.size() - 1 - i == 2 ? 3600 : 60))
            return std::nullopt;
    }
    if (!add(wholeSeconds, 1))
        return std::nullopt;
    // The fraction to the µs, rounded by its seventh digit.
    int64_t microseconds = 0;
    for (qsizetype i = 0; i < 6; ++i)
        microseconds = microseconds * 10 + (i < fraction.size() ? fraction[i].digitValue() : 0);
    // "0.1234565" gives 123456 µs plus 1 for the seventh digit 5, so 123457 µs; a carry to 1000000
    // µs still adds up correctly below.
    if (fraction.size() > 6 && fraction[6].digitValue() >= 5)
        ++microseconds;
    int64_t time = 0;
    if (__builtin_mul_overflow(seconds, int64_t(1000000), &time) ||
        __builtin_add_overflow(time, microseconds, &time))
        return std::nullopt;
    return time;
}

int64_t ParseSeconds(const QString& text, bool* ok) {
    const std::optional<int64_t> time =
        text.count(QLatin1Char(':')) == 2 && !text.contains(QLatin1Char('.')) ? ParseTime(text)
                                                                              : std::nullopt;
    if (ok != nullptr)
        *ok = time.has_value();
    return time ? *time / 1000000 : 0;
}

QString FormatFileSize(int64_t bytes) {
    const double n = static_cast<double>(bytes);
    const QLocale locale;
    const double giga = 1024.0 * 1024.0 * 1024.0;
    const double mega = 1024.0 * 1024.0;
    // The comparisons are strict, so exactly 1024 bytes stay in bytes; 1536 bytes give 1.50 K,
    // with separators from the default locale.
    if (n / giga > 1)
        return locale.toString(n / giga, 'f', 2) + QStringLiteral(" G");
    if (n / mega > 1)
        return locale.toString(n / mega, 'f', 2) + QStringLiteral(" M");
    if (n / 1024.0 > 1)
        return locale.toString(n / 1024.0, 'f', 2) + QStringLiteral(" K");
    return locale.toString(n, 'f', 2) + QStringLiteral(" B");
}

QString FitLabelText(const QFontMetrics& metrics, int width, const QString& text) {
    // The width is estimated from the width of 'a' (at least 1 so the division never fails): at
    // 100 pixels and 7 per letter, 14 fit, and a 20-character text becomes its first 11 characters
    // plus "...".
    const int letter = std::max(1, metrics.horizontalAdvance(QLatin1Char('a')));
    const int fits = width / letter;
    if (text.size() <= fits)
        return text;
    return text.left(std::max(0, fits - 3)) + QStringLiteral("...");
}
