/*
 * Switches the shown language between Chinese source texts and an English translation while the
 * program runs, and keeps the choice in the settings file. apply() is the centre: it installs the
 * recorder on first use, swaps the translation inside it, sets the texts of existing widgets again
 * and then sends LanguageChange. This works because the recorder remembers the origin of texts it
 * handed out, so texts looked up before it was installed are unknown to it. The recorder and Qt's
 * own translation are process-wide, and the application object must exist before either is made.
 */
#include "ui/language.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTranslator>
#include <cstdio>
#include <utility>

namespace phcom::language {

QString settingsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("phcom.ini"));
}

bool settingsUsable() {
    const QFileInfo file(settingsFile());
    // A missing file is fine, since QSettings creates it on the first write. The limit is
    // inclusive: exactly 1048576 bytes still passes.
    if (!file.exists() || (file.isFile() && file.size() <= 1024 * 1024))
        return true;
    static bool told = false;
    // exchange() sets the flag and returns its old value, so the message is printed on the first
    // failure and not again.
    if (!std::exchange(told, true))
        std::fprintf(stderr, "phcom: %s is not a regular file of settings; it is not used\n",
                     qPrintable(QDir::toNativeSeparators(file.filePath())));
    return false;
}

namespace {

const QString Key = QStringLiteral("language");

bool known(const QString& language) {
    return language == Chinese || language == English;
}

// The application's one translator. It hands each lookup to the English translation while
// English is shown (to none while Chinese is), and notes the source of every text it hands
// out, so that a text already shown can be looked up again in the other language.
class Recorder : public QTranslator {
  public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        // Lookups may come from other threads, and the table of origins changes even in this const
        // method.
        const QMutexLocker lock(&mutex_);
        const QString result =
            english_ ? english_->translate(context, source, disambiguation, n) : QString();
        // A count of 0 or more means a plural text, which is not noted because its number would be
        // lost. A null result makes Qt fall back on the source, so the source itself is then the
        // shown text and the key. When two sources give the same shown text, the later lookup
        // replaces the earlier.
        if (source && n < 0)
            origins_.insert(result.isNull() ? QString::fromUtf8(source) : result,
                            {context, source, disambiguation});
        return result;
    }
    // No file is loaded into this object itself, so the base class would report it as empty.
    bool isEmpty() const override { return false; }

    // Takes ownership and deletes the previous translation; null means Chinese.
    void setEnglish(QTranslator* english) {
        const QMutexLocker lock(&mutex_);
        english_.reset(english);
    }
    bool english() const {
        const QMutexLocker lock(&mutex_);
        return bool(english_);
    }

    // `shown` in the language now in use, when it is a text this translator handed out;
    // else `shown` unchanged.
    QString again(const QString& shown) const {
        Origin o;
        {
            // The lock must end before the lookup below, which comes back into translate() and
            // takes the same non-recursive mutex. That is why the origin is copied out.
            const QMutexLocker lock(&mutex_);
            const auto it = origins_.constFind(shown);
            if (it == origins_.cend())
                return shown;
            o = *it;
        }
        return QCoreApplication::translate(
            o.context.constData(), o.source.constData(),
            o.disambiguation.isNull() ? nullptr : o.disambiguation.constData());
    }

  private:
    struct Origin {
        QByteArray context, source, disambiguation;
    };
    std::unique_ptr<QTranslator> english_;
    mutable QMutex mutex_;
    mutable QHash<QString, Origin> origins_;
};

// Qt's own texts (the buttons of message boxes, the file dialogs, the context menus of text
// boxes) in Chinese, from Qt's translations (Debian qt6-translations-l10n); none where they
// are not installed, and Qt's English stays.
QTranslator*& qtChinese() {
    // Null while none is installed; handed out by reference so that showQtInChinese() can replace
    // it.
    static QTranslator* installed = nullptr;
    return installed;
}

void showQtInChinese(bool on) {
    QTranslator*& t = qtChinese();
    if (on == bool(t))
        return;
    if (!on) {
        QCoreApplication::removeTranslator(t);
        delete t;
        t = nullptr;
        return;
    }
    auto loaded = std::make_unique<QTranslator>();
    // On failure the pointer stays null, so the next switch to Chinese tries again.
    if (!loaded->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    t = loaded.release();
    t->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(t);
}

Recorder* recorder() {
    static Recorder* r = [] {
        auto* created = new Recorder;
        created->setParent(QCoreApplication::instance());
        QCoreApplication::installTranslator(created);
        return created;
    }();
    return r;
}

// Sets every known text of the widgets and actions again, in the language now in use.
void retranslateAll(const Recorder& r) {
    auto redo = [&r](const QString& text, auto set) {
        if (text.isEmpty())
            return;
        if (const QString again = r.again(text); again != text)
            set(again);
    };
    auto redoAction = [&](QAction* a) {
        redo(a->text(), [a](const QString& t) { a->setText(t); });
        redo(a->toolTip(), [a](const QString& t) { a->setToolTip(t); });
    };
    // allWidgets() includes hidden windows, so these are right when shown later.
    for (QWidget* w : QApplication::allWidgets()) {
        redo(w->windowTitle(), [w](const QString& t) { w->setWindowTitle(t); });
        redo(w->toolTip(), [w](const QString& t) { w->setToolTip(t); });
        redo(w->accessibleName(), [w](const QString& t) { w->setAccessibleName(t); });
        redo(w->accessibleDescription(), [w](const QString& t) { w->setAccessibleDescription(t); });
        if (auto* label = qobject_cast<QLabel*>(w))
            redo(label->text(), [label](const QString& t) { label->setText(t); });
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            redo(button->text(), [button](const QString& t) { button->setText(t); });
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            redo(box->title(), [box](const QString& t) { box->setTitle(t); });
        else if (auto* menu = qobject_cast<QMenu*>(w))
            redo(menu->title(), [menu](const QString& t) { menu->setTitle(t); });
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            redo(edit->placeholderText(),
                 [edit](const QString& t) { edit->setPlaceholderText(t); });
        else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                redo(combo->itemText(i),
                     [combo, i](const QString& t) { combo->setItemText(i, t); });
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                redo(tabs->tabText(i), [tabs, i](const QString& t) { tabs->setTabText(i, t); });
        }
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            redo(spin->specialValueText(),
                 [spin](const QString& t) { spin->setSpecialValueText(t); });
        // An action shared by several widgets is visited more than once. That does no harm: the
        // first visit notes the new text, and looking it up again gives the same text.
        for (QAction* a : w->actions())
            redoAction(a);
    }
}

} // namespace

QString choose(const QString& option) {
    // An unknown option is passed over without an error: "fr" with "en" saved gives "en", and with
    // nothing saved gives Chinese.
    if (known(option))
        return option;
    const QString remembered = saved();
    return known(remembered) ? remembered : Chinese;
}

QString saved() {
    if (!settingsUsable())
        return {};
    const QString value = QSettings(settingsFile(), QSettings::IniFormat).value(Key).toString();
    return known(value) ? value : QString();
}

void save(const QString& language) {
    if (!settingsUsable())
        return;
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(Key, language);
}

bool apply(const QString& language) {
    if (!known(language))
        return false;
    Recorder* r = recorder();
    showQtInChinese(language == Chinese);
    // A new recorder has no English translation, so a first call for Chinese ends here with
    // nothing to set again.
    if ((language == English) == r->english())
        return true;
    std::unique_ptr<QTranslator> english;
    if (language == English) {
        english = std::make_unique<QTranslator>();
        if (!english->load(QStringLiteral(":/i18n/phcom_en.qm")))
            return false;
    }
    // A null pointer here returns the recorder to Chinese. This must come before retranslateAll(),
    // whose lookups go through the recorder.
    r->setEnglish(english.release());
    retranslateAll(*r);
    // Swapping the translation inside the recorder sends no event, so one is sent here, after the
    // plain texts are set, for owners that compose their texts.
    QEvent changed(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &changed);
    return true;
}

QString current() {
    return recorder()->english() ? English : Chinese;
}

bool qtChineseLoaded() {
    return qtChinese() != nullptr;
}

void addMenu(QMenu* menu) {
    // Each language named in itself, so that it is found whichever is shown.
    QMenu* languages = menu->addMenu(QStringLiteral("语言 / Language"));
    languages->menuAction()->setObjectName(QStringLiteral("actLanguage"));
    auto* group = new QActionGroup(languages);
    // The code is also the end of the object name, which the aboutToShow handler compares with
    // current(): actLanguage_en is checked while current() is "en".
    const std::pair<QString, QString> entries[] = {{Chinese, QStringLiteral("中文")},
                                                   {English, QStringLiteral("English")}};
    for (const auto& [code, name] : entries) {
        QAction* action = languages->addAction(name);
        action->setObjectName(QStringLiteral("actLanguage_") + code);
        action->setCheckable(true);
        action->setActionGroup(group);
        QObject::connect(action, &QAction::triggered, languages, [code] {
            // A choice that could not be applied is not saved.
            if (apply(code))
                save(code);
        });
    }
    // The check mark follows the language in use, also when it was chosen elsewhere.
    QObject::connect(languages, &QMenu::aboutToShow, languages, [languages] {
        for (QAction* action : languages->actions())
            action->setChecked(action->objectName().endsWith(current()));
    });
}

} // namespace phcom::language
