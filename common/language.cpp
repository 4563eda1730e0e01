/*
 * Decides which language the windows use and installs the matching translators. The environment
 * gives a system language, the settings give a stored choice, and an explicit choice overrides the
 * system language, while Automatic defers to it. installLanguage must run after the
 * QCoreApplication exists, because every translator it creates is owned by that application.
 */
#include "common/language.h"

#include "common/settingsstore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zz {

// The first non-empty variable decides. "en_US.UTF-8" or "en" gives English, while "eng" or
// "ja_JP" gives Japanese. With none of them set, the result is Japanese.
Language systemLanguage(const QProcessEnvironment& environment) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString locale = environment.value(QString::fromLatin1(name));
        if (locale.isEmpty())
            continue;
        // "en", or "en" followed by a territory, a code set or a modifier.
        const bool english = locale.startsWith(u"en") && (locale.size() == 2 || locale[2] == u'_' ||
                                                          locale[2] == u'.' || locale[2] == u'@');
        return english ? Language::English : Language::Japanese;
    }
    return Language::Japanese;
}

// Any stored value other than the two explicit ones, including a missing key, reads as Automatic.
LanguageChoice storedLanguageChoice(const SettingsStore& store) {
    const QString value = store.value(kSettingsSection, kLanguageKey, QString());
    if (value == languageChoiceValue(LanguageChoice::Japanese))
        return LanguageChoice::Japanese;
    if (value == languageChoiceValue(LanguageChoice::English))
        return LanguageChoice::English;
    return LanguageChoice::Automatic;
}

QString languageChoiceValue(LanguageChoice choice) {
    switch (choice) {
    case LanguageChoice::Japanese:
        return QStringLiteral("ja");
    case LanguageChoice::English:
        return QStringLiteral("en");
    case LanguageChoice::Automatic:
        break;
    }
    return QStringLiteral("auto");
}

// An explicit choice wins. Only Automatic falls back to the system language.
Language chosenLanguage(LanguageChoice choice, Language system) {
    switch (choice) {
    case LanguageChoice::Japanese:
        return Language::Japanese;
    case LanguageChoice::English:
        return Language::English;
    case LanguageChoice::Automatic:
        break;
    }
    return system;
}

Language windowLanguage(const SettingsStore& store) {
    return chosenLanguage(storedLanguageChoice(store), systemLanguage());
}

void installLanguage(Language language, const QStringList& qtCatalogs) {
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT(app);
    // For English, a system locale that is already English (for example en_GB) keeps its own
    // formats. Any other system locale gets en_US formats.
    if (language == Language::English) {
        const QLocale system = QLocale::system();
        QLocale::setDefault(system.language() == QLocale::English
                                ? system
                                : QLocale(QLocale::English, QLocale::UnitedStates));
        // Built into the program from translations/zozavado_en.ts.
        auto* texts = new QTranslator(app);
        if (texts->load(QStringLiteral(":/i18n/zozavado_en.qm")))
            QCoreApplication::installTranslator(texts);
        else
            qWarning("The English texts are missing from this build.");
        return;
    }
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Each catalog is looked up in Qt's translations directory as name, "_", then the locale's
    // language. For example, a catalog named qtbase would be found as qtbase_ja.qm. A catalog that
    // fails to load is deleted rather than left on the application.
    for (const QString& catalog : qtCatalogs) {
        auto* texts = new QTranslator(app);
        if (texts->load(japanese, catalog, QStringLiteral("_"), dir))
            QCoreApplication::installTranslator(texts);
        else
            delete texts;
    }
    // What Qt's catalogs leave in English ("Displays help on commandline
    // options."), installed last so that it is looked up first.
    auto* rest = new QTranslator(app);
    if (rest->load(QStringLiteral(":/i18n/zozavado_qt_ja.qm")))
        QCoreApplication::installTranslator(rest);
    else
        delete rest;
}

} // namespace zz
