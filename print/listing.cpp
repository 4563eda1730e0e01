#include "print/listing.h"

#include "common/apptitle.h"
#include "common/numeric.h"

#include <QLocale>

namespace zz::print {

namespace {

using params::FieldId;

QString number(const QString& text) {
    return leadingDecimal(text).text;
}

QString number(qint64 value) {
    return QString::number(value);
}

// A value as printed: a leading space in the place of a minus sign (which a
// negative value puts there) and a trailing space.
QString printed(const QString& value) {
    return (value.startsWith(u'-') ? value : u' ' + value) + u' ';
}

} // namespace

ListingValues valuesOfShownSet(const params::ParameterSet& set, const params::HeldValues& held) {
    ListingValues v;
    v.highSpeed = {number(set[FieldId::ComboVel1]), number(set[FieldId::Posi1Acc]),
                   number(set[FieldId::Posi1Gensoku]), number(set[FieldId::Posi1Timer])};
    v.lowSpeed = {number(set[FieldId::ComboVel2]), number(set[FieldId::Posi2Acc]),
                  number(set[FieldId::Posi2Gensoku]), number(set[FieldId::Posi2Timer])};
    v.position1 = number(set[FieldId::Posi1]);
    v.position2 = number(set[FieldId::Posi2]);
    if (set.groupInUse) {
        v.sensor = {number(set[FieldId::SentanCount]),  number(set[FieldId::NoWorkCount]),
                    number(set[FieldId::RestartDelay]), number(set[FieldId::LowKaijoCnt]),
                    number(set[FieldId::XXXCnt]),       number(set[FieldId::Hensu1]),
                    number(set[FieldId::Hensu2]),       number(set[FieldId::HomeSokudo]),
                    number(set[FieldId::HomePosi]),     number(set[FieldId::OffsetSokudo]),
                    number(set[FieldId::OffsetPosi])};
    } else {
        v.sensor = {
            number(held.SentanCounter),   number(held.NoWorkCounter), number(held.RestartDelay),
            number(held.LowKaijoCounter), number(held.XXXCounter),    number(held.ZeroD_Hensu1),
            number(held.ZeroE_Hensu2),    number(held.HomeVel),       number(held.HomePosi),
            number(held.OffsetVel),       number(held.OffsetPosi)};
    }
    return v;
}

ListingValues valuesOfFile(const files::FileItems& items) {
    auto at = [&](int line, int position) { return number(items.at(line, position).text); };
    ListingValues v;
    v.highSpeed = {at(2, 1), at(2, 2), at(2, 3), at(2, 5)};
    v.lowSpeed = {at(4, 1), at(4, 2), at(4, 3), at(4, 5)};
    v.position1 = at(2, 4);
    v.position2 = at(4, 4);
    // Line 7 holds the leading-edge counter, the no-work counter and the
    // restart delay; line 8 the two counters and SP1, SP2; line 6 the home
    // return and the offset.
    v.sensor = {at(7, 1), at(7, 2), at(7, 3), at(8, 1), at(8, 2), at(8, 3),
                at(8, 4), at(6, 1), at(6, 2), at(6, 3), at(6, 4)};
    return v;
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
    put(1500, QStringLiteral("位置１"));
    put(2500, printed(values.position1));
    y += 400;
    put(1500, QStringLiteral("位置２"));
    put(2500, printed(values.position2));
    y += 600;
    put(1500,
        QStringLiteral("=== センサ パラメーター ============================================="));
    // The heading ends its line: the first row stands a line lower.
    y += lineHeight;
    static const std::array<const char*, 11> kSensorLabels{
        "先端検出ｶｳﾝﾀｰ", "ﾜｰｸ無しｶｳﾝﾀｰ", "ｾﾝｻ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ", "低速解除ｶｳﾝﾀｰ", "高速解除ｶｳﾝﾀｰ",
        "ＳＰ１",        "ＳＰ２",       "原点復帰速度",         "原点復帰ﾊﾟﾙｽ",  "ｵﾌｾｯﾄ速度",
        "ｵﾌｾｯﾄﾊﾟﾙｽ"};
    for (std::size_t i = 0; i < kSensorLabels.size(); ++i) {
        y += 400;
        put(1500, QString::fromUtf8(kSensorLabels[i]));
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
