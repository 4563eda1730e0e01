#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace zz {

class SettingsStore;

// The language of every text the programs show. Japanese is the language the
// texts are written in; English comes from the translation built into the
// programs (translations/).
enum class Language { Japanese, English };

// The user's choice in the options ("表示言語"): the system's language, or
// one of the two whatever the system says.
enum class LanguageChoice { Automatic, Japanese, English };

// The setting that keeps the choice: "auto", "ja" or "en" under "Settings".
inline const QString kLanguageKey = QStringLiteral("Language");

// The system's language as POSIX decides it: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty names the locale; English
// when it is an English one ("en", "en_GB.UTF-8", ...), Japanese otherwise
// (C, POSIX, ja_JP, none at all).
Language
systemLanguage(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The choice kept in `store`; a missing or unknown value is Automatic.
LanguageChoice storedLanguageChoice(const SettingsStore& store);
// The value that keeps `choice` in the store.
QString languageChoiceValue(LanguageChoice choice);

// The language `choice` gives on a system whose language is `system`.
Language chosenLanguage(LanguageChoice choice, Language system);

// The language the window starts in: the stored choice on this system.
Language windowLanguage(const SettingsStore& store);

// Makes `language` the application's: its texts, Qt's own texts (Qt's
// Japanese translation catalogs `qtCatalogs` for Japanese; Qt's English
// needs none) and the default locale. Needs the application object; call it
// once, before any text is shown.
void installLanguage(Language language, const QStringList& qtCatalogs = {QStringLiteral("qtbase")});

} // namespace zz
