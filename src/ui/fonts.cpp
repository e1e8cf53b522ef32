#include "ui/fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QSet>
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

// The installed families, read once. QFontDatabase::hasFamily() asks the font system to
// resolve the name as an alias at every call, which costs start-up more than the whole list;
// and a family that exists only as an alias is one the font system swaps for another.
bool installed(const QString& family) {
    static const QSet<QString> families = [] {
        QSet<QString> names;
        for (const QString& f : QFontDatabase::families())
            names.insert(f.toCaseFolded());
        return names;
    }();
    return families.contains(family.toCaseFolded());
}

QString firstInstalled(const QStringList& families) {
    for (const QString& family : families) {
        if (installed(family))
            return family;
    }
    return families.first();
}

// The choice made for each designed face, once.
QString chosen(const QString& designed, const QStringList& replacements) {
    static QHash<QString, QString> made;
    auto it = made.constFind(designed);
    if (it == made.cend())
        it = made.insert(designed, firstInstalled(replacements));
    return *it;
}

} // namespace

QString installedFamily(const QString& designed) {
    return chosen(designed, candidates(designed));
}

QString defaultFamily() {
    return installedFamily(QString::fromUtf8(Song));
}

QFont face(const QString& designed, qreal pointSize, int weight) {
    QFont font(installedFamily(designed));
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace phcom::fonts
