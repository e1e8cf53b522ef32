#pragma once

#include <QFont>
#include <QString>

namespace phcom::fonts {

// Faces the window is designed with. Where the desktop lacks one, the nearest installed face
// takes its place: same point size and weight, and able to show the Chinese texts.
inline constexpr char Song[] = "宋体";
inline constexpr char PerpetuaTitling[] = "Perpetua Titling MT";
inline constexpr char Bodoni[] = "Bodoni MT";
inline constexpr char Arial[] = "Arial";

// The installed family that stands for `designed`: the face itself when it is installed,
// otherwise the first installed face of its replacement list; the designed name when none
// of them is installed (the platform's own fallback then applies).
QString installedFamily(const QString& designed);

// Family of the window's default font: the Song face (宋体), the user-interface face of the
// Chinese Windows the window was designed on, through the same replacements as the Song
// captions. One Chinese family for the whole window: each further one maps another font file
// of several megabytes.
QString defaultFamily();

// The designed face at its point size and weight (QFont::Light, Normal or Bold).
QFont face(const QString& designed, qreal pointSize, int weight);

} // namespace phcom::fonts
