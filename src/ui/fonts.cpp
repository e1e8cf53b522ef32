#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace phcom::fonts {

namespace {

// Each designed face first, then its replacements, nearest first. Song (宋体) is a Ming
// serif face and the two display faces of the measurement panel are serif faces with Chinese
// captions, so they all go to a Chinese serif face first.
QStringList candidates(const QString& designed) {
    if (designed == QString::fromUtf8(Song))
        return {designed,
                QStringLiteral("SimSun"),
                QStringLiteral("NSimSun"),
                QStringLiteral("Noto Serif CJK SC"),
                QStringLiteral("Source Han Serif SC"),
                QStringLiteral("AR PL UMing CN"),
                QStringLiteral("Noto Sans CJK SC"),
                QStringLiteral("WenQuanYi Zen Hei")};
    if (designed == QString::fromUtf8(PerpetuaTitling))
        return {designed,
                QStringLiteral("Noto Serif CJK SC"),
                QStringLiteral("Source Han Serif SC"),
                QStringLiteral("AR PL UMing CN"),
                QStringLiteral("Noto Sans CJK SC"),
                QStringLiteral("DejaVu Serif")};
    if (designed == QString::fromUtf8(Bodoni))
        return {designed, QStringLiteral("Noto Serif CJK SC"),
                QStringLiteral("Source Han Serif SC"), QStringLiteral("DejaVu Serif"),
                QStringLiteral("Liberation Serif")};
    if (designed == QString::fromUtf8(Arial))
        return {designed, QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
    return {designed};
}

QString firstInstalled(const QStringList& families) {
    for (const QString& family : families) {
        if (QFontDatabase::hasFamily(family))
            return family;
    }
    return families.first();
}

} // namespace

QString installedFamily(const QString& designed) {
    return firstInstalled(candidates(designed));
}

QString defaultFamily() {
    return firstInstalled({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                           QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                           QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
}

QFont face(const QString& designed, qreal pointSize, int weight) {
    QFont font(installedFamily(designed));
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace phcom::fonts
