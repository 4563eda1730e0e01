#include "print/listing.h"

#include "common/apptitle.h"
#include "common/numeric.h"
#include "params/fields.h"

#include <QLocale>

namespace zz::print {

namespace {

using params::FieldId;

QString number(const QString& text) {
    return leadingDecimal(text).text;
}

// A value as printed: a leading space in the place of a minus sign (which a
// negative value puts there) and a trailing space.
QString printed(const QString& value) {
    return (value.startsWith(u'-') ? value : u' ' + value) + u' ';
}

// The fields of the listing's rows.
constexpr std::array<FieldId, 4> kHighSpeedRow{FieldId::ComboVel1, FieldId::Posi1Acc,
                                               FieldId::Posi1Gensoku, FieldId::Posi1Timer};
constexpr std::array<FieldId, 4> kLowSpeedRow{FieldId::ComboVel2, FieldId::Posi2Acc,
                                              FieldId::Posi2Gensoku, FieldId::Posi2Timer};
constexpr std::array<FieldId, 11> kSensorRows{
    FieldId::SentanCount, FieldId::NoWorkCount,  FieldId::RestartDelay, FieldId::LowKaijoCnt,
    FieldId::XXXCnt,      FieldId::Hensu1,       FieldId::Hensu2,       FieldId::HomeSokudo,
    FieldId::HomePosi,    FieldId::OffsetSokudo, FieldId::OffsetPosi};

// A row's label: the field's label as the field table has it (the listing
// is printed in Japanese whatever the language).
QString japaneseLabel(FieldId id) {
    return QString::fromUtf8(params::rule(id).name);
}

// The listing with each field's value as `valueOf` gives it.
template <typename ValueOf> ListingValues listing(ValueOf valueOf) {
    ListingValues v;
    auto fill = [&](auto& row, const auto& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            row[i] = valueOf(fields[i]);
    };
    fill(v.highSpeed, kHighSpeedRow);
    fill(v.lowSpeed, kLowSpeedRow);
    v.position1 = valueOf(FieldId::Posi1);
    v.position2 = valueOf(FieldId::Posi2);
    fill(v.sensor, kSensorRows);
    return v;
}

} // namespace

ListingValues valuesOfShownSet(const params::ParameterSet& set) {
    return listing([&](FieldId id) { return number(set[id]); });
}

ListingValues valuesOfFile(const files::FileItems& items) {
    return listing([&](FieldId id) { return number(items.at(files::kqdItemOf(id)).text); });
}

std::vector<PlacedText> layoutListing(const ListingValues& values, const QString& dateTime,
                                      const std::optional<QString>& fileTitle, int lineHeight) {
    std::vector<PlacedText> out;
    int y = 0;
    auto put = [&](int x, const QString& text) { out.push_back({x, y, text}); };

    put(0, appTitle());
    y += lineHeight;
    put(0, dateTime);
    if (fileTitle) {
        y = 900;
        put(1500, QStringLiteral("ファイル名：") + *fileTitle);
    }
    y = 1200;
    put(1500,
        QStringLiteral("=== 動作データ ======================================================"));
    y = 1600;
    put(2500, QStringLiteral("速度"));
    put(3500, QStringLiteral("加速"));
    put(4500, QStringLiteral("減速"));
    put(5500, QStringLiteral("停止時間"));
    auto run = [&](const QString& name, const std::array<QString, 4>& row) {
        y += 400;
        put(1500, name);
        for (int i = 0; i < 4; ++i)
            put(2500 + 1000 * i, printed(row[i]));
    };
    run(QStringLiteral("高速"), values.highSpeed);
    run(QStringLiteral("低速"), values.lowSpeed);
    y += 600;
    put(1500,
        QStringLiteral("=== 位置データ ======================================================"));
    y += 400;
    put(1500, japaneseLabel(FieldId::Posi1));
    put(2500, printed(values.position1));
    y += 400;
    put(1500, japaneseLabel(FieldId::Posi2));
    put(2500, printed(values.position2));
    y += 600;
    put(1500,
        QStringLiteral("=== センサ パラメーター ============================================="));
    // The heading ends its line: the first row stands a line lower.
    y += lineHeight;
    for (std::size_t i = 0; i < kSensorRows.size(); ++i) {
        y += 400;
        put(1500, japaneseLabel(kSensorRows[i]));
        put(4500, printed(values.sensor[i]));
    }
    return out;
}

QString dateTimeText(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    // The long time format without the time zone.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(u't');
    return locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
           locale.toString(when.time(), timeFormat.trimmed());
}

} // namespace zz::print
