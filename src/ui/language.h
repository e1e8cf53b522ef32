#pragma once

#include <QString>

class QMenu;

// The window's language: Chinese, in which every text of the tool is written, or English,
// from the translation built into the program.
//
// Every text the tool shows goes through QCoreApplication::translate() (tr()), and this
// module notes which source each shown text came from. Switching the language sets every
// such text of every widget and action again in the new language: captions, titles, buttons,
// menu entries, tooltips, list items. What the operator typed and the values shown are no
// translations and stay as they are; texts composed from parts (a caption with a port
// number) are set again by their owner on the LanguageChange event that follows.
namespace phcom::language {

inline const QString Chinese = QStringLiteral("zh");
inline const QString English = QStringLiteral("en");

// The language a start chooses: `option` (from --lang) when it names one, else the choice
// saved by the menu, else Chinese.
QString choose(const QString& option);

// The window's own settings file: phcom.ini in the user's configuration directory.
QString settingsFile();
// Whether settingsFile() can be handed to QSettings: missing, or a regular file of a sane
// size. Anything else (a FIFO would make QSettings wait for a writer for ever) is left alone,
// and said once on stderr.
bool settingsUsable();

// The choice the menu saved ("" when none), in settingsFile().
QString saved();
void save(const QString& language);

// Shows the tool's texts in `language` from now on: the texts already shown change at once,
// and every top-level window then gets a LanguageChange event. Call it once before the first
// window is built, so that every text shown is known. Returns false, and leaves the
// language as it was, when `language` is neither Chinese nor English or its translation
// cannot be loaded.
bool apply(const QString& language);
QString current();

// Whether Qt's own Chinese translations are in use (Chinese shown and they are installed).
bool qtChineseLoaded();

// Adds the submenu "语言 / Language" with the two languages to `menu`: choosing one applies
// it and saves it for the next start.
void addMenu(QMenu* menu);

} // namespace phcom::language
