// The programs' two languages: the choice of language from the environment
// and the options, the English translation complete for every text the
// sources mark, the main messages in both languages through the scripted
// prompts, and kqctl in English.

#include "common/language.h"
#include "common/settingsstore.h"
#include "common/systemerror.h"
#include "history/historywindow.h"
#include "options/optionsdialog.h"
#include "params/fields.h"
#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/kqctlrun.h"
#include "verify/comparison.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <cerrno>

using namespace zz;
using namespace zz::test;

// Checks how both programs pick and show a language, using data-driven Qt Test slots. The language
// functions get handmade environments and stored settings. The options dialog is driven from a
// zero-delay timer that runs inside the dialog's own event loop. lupdate is run on a copy of the
// translation to find texts that lack English or count things without plural forms. The window,
// kqctl and the history window are run under each language, and their prompts, output and details
// are compared. An English object installs the program's English translator for as long as it
// lives, so every text translated meanwhile goes through it. The metatype declaration lets
// Language serve as a test-data column.
Q_DECLARE_METATYPE(zz::Language)

namespace {

// The English translation installed for as long as it lives.
class English {
public:
    // Loads the translation from the program's resources. If the load fails, only a warning is
    // printed and texts stay untranslated, so a later comparison against English text fails
    // instead.
    English() {
        if (translator_.load(QStringLiteral(":/i18n/zozavado_en.qm")))
            QCoreApplication::installTranslator(&translator_);
        else
            qWarning("the English translation is not in the program");
    }
    // Removing the translator on destruction means a later row or slot sees the untranslated texts
    // again, however the slot returned.
    ~English() { QCoreApplication::removeTranslator(&translator_); }

private:
    // Held by value because it must stay alive while installed. QTranslator cannot be copied, so
    // neither can English.
    QTranslator translator_;
};

// Keeps the prompts' texts in the order they were asked. A comparison against this list therefore
// checks their order and their number as well as their wording. It is empty when nothing was
// asked.
QStringList texts(const ScriptedPrompter& prompter) {
    QStringList list;
    for (const Prompt& p : prompter.asked())
        list.append(p.text);
    return list;
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void systemLanguage_data();
    void systemLanguage();
    void choice_data();
    void choice();
    void optionsKeepTheChoice();
    void translationComplete();
    void countsInEnglish_data();
    void countsInEnglish();
    void systemWordsInEnglish_data();
    void systemWordsInEnglish();
    void messages_data();
    void messages();
    void kqctlInEnglish_data();
    void kqctlInEnglish();
    void historyDetails_data();
    void historyDetails();
};

// The rows fix the precedence LC_ALL, then LC_MESSAGES, then LANG. For example, "LC_ALL C over
// LANG" gives Japanese although LANG is en_US.UTF-8, because LC_ALL decides first. C, POSIX,
// C.UTF-8, ja, de and eo locales give Japanese; en, en_US, en_GB and en_IE@euro give English.
void TestLanguage::systemLanguage_data() {
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<Language>("language");
    using L = Language;
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << L::Japanese;
    QTest::newRow("C") << ""
                       << ""
                       << "C" << L::Japanese;
    QTest::newRow("POSIX") << ""
                           << ""
                           << "POSIX" << L::Japanese;
    QTest::newRow("C.UTF-8") << ""
                             << ""
                             << "C.UTF-8" << L::Japanese;
    QTest::newRow("ja_JP") << ""
                           << ""
                           << "ja_JP" << L::Japanese;
    QTest::newRow("ja_JP.UTF-8") << ""
                                 << ""
                                 << "ja_JP.UTF-8" << L::Japanese;
    QTest::newRow("de_DE.UTF-8") << ""
                                 << ""
                                 << "de_DE.UTF-8" << L::Japanese;
    QTest::newRow("en_US.UTF-8") << ""
                                 << ""
                                 << "en_US.UTF-8" << L::English;
    QTest::newRow("en_GB.UTF-8") << ""
                                 << ""
                                 << "en_GB.UTF-8" << L::English;
    QTest::newRow("en") << ""
                        << ""
                        << "en" << L::English;
    QTest::newRow("en_IE@euro") << ""
                                << ""
                                << "en_IE@euro" << L::English;
    QTest::newRow("not an English locale") << ""
                                           << ""
                                           << "eo.UTF-8" << L::Japanese;
    QTest::newRow("LC_ALL over LANG") << "ja_JP.UTF-8"
                                      << ""
                                      << "en_US.UTF-8" << L::Japanese;
    QTest::newRow("LC_ALL English over LANG") << "en_GB.UTF-8"
                                              << ""
                                              << "ja_JP" << L::English;
    QTest::newRow("LC_ALL C over LANG") << "C"
                                        << ""
                                        << "en_US.UTF-8" << L::Japanese;
    QTest::newRow("LC_MESSAGES over LANG") << ""
                                           << "en_US.UTF-8"
                                           << "ja_JP.UTF-8" << L::English;
    QTest::newRow("LC_ALL over LC_MESSAGES") << "POSIX"
                                             << "en_US.UTF-8"
                                             << "" << L::Japanese;
    QTest::newRow("empty LC_ALL is not set") << ""
                                             << ""
                                             << "en_US.UTF-8" << L::English;
}

void TestLanguage::systemLanguage() {
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(Language, language);
    // A default QProcessEnvironment starts empty, so nothing from the test's own environment
    // reaches systemLanguage.
    QProcessEnvironment environment;
    // Set but empty counts as not set.
    environment.insert(QStringLiteral("LC_ALL"), lcAll);
    // LC_MESSAGES is inserted even when empty, like LC_ALL. LANG is inserted only when the row
    // gives one, so "nothing set" has no LANG at all.
    environment.insert(QStringLiteral("LC_MESSAGES"), lcMessages);
    if (!lang.isEmpty())
        environment.insert(QStringLiteral("LANG"), lang);
    // LANGUAGE is "en" in every row, yet many rows expect Japanese, so the result must depend only
    // on LC_ALL, LC_MESSAGES and LANG.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    QCOMPARE(zz::systemLanguage(environment), language);
}

// A stored "ja" or "en" overrides the system language. No setting, "auto" or an unrecognised value
// such as "fr" falls back to the system language.
void TestLanguage::choice_data() {
    QTest::addColumn<QString>("stored"); // the "Language" setting; empty: none
    QTest::addColumn<Language>("system");
    QTest::addColumn<Language>("language");
    using L = Language;
    QTest::newRow("none, Japanese system") << "" << L::Japanese << L::Japanese;
    QTest::newRow("none, English system") << "" << L::English << L::English;
    QTest::newRow("auto, English system") << "auto" << L::English << L::English;
    QTest::newRow("ja, English system") << "ja" << L::English << L::Japanese;
    QTest::newRow("en, Japanese system") << "en" << L::Japanese << L::English;
    QTest::newRow("unknown, English system") << "fr" << L::English << L::English;
}

void TestLanguage::choice() {
    QFETCH(QString, stored);
    QFETCH(Language, system);
    QFETCH(Language, language);
    MemorySettingsStore settings;
    // For the "none" rows no key is written at all, so they test a missing setting rather than an
    // empty one.
    if (!stored.isEmpty())
        settings.setValue(kSettingsSection, kLanguageKey, stored);
    // storedLanguageChoice reads the setting, and chosenLanguage settles it against the system.
    // For example, "en" with a Japanese system gives English.
    QCOMPARE(chosenLanguage(storedLanguageChoice(settings), system), language);
}

// "表示言語" in the ｅｔｃ tab: kept in the settings with "OK", read at the
// next start; the other settings are left as they were.
void TestLanguage::optionsKeepTheChoice() {
    // Combo indexes 2, 1 and 0 are expected to store "en", "ja" and "auto". The loop ends on
    // "auto", which the checks after it rely on.
    EmulatorFixture f;
    MainWindow& w = f.open();
    for (const auto& [index, value] :
         {std::pair{2, QStringLiteral("en")}, std::pair{1, QStringLiteral("ja")},
          std::pair{0, QStringLiteral("auto")}}) {
        bool seen = false;
        // The zero-delay timer is queued before the menu action runs, so it fires inside the
        // dialog's event loop while the dialog is open. index is copied into the lambda by an
        // init-capture.
        QTimer::singleShot(0, &w, [&, index = index] {
            auto* dialog = w.findChild<OptionsDialog*>();
            QVERIFY(dialog);
            QCOMPARE(child<QLabel>(dialog, "lblLanguageNote")->text(),
                     QStringLiteral("次回の起動から有効になります。"));
            QCOMPARE(child<QComboBox>(dialog, "cboLanguage")->itemText(1),
                     QStringLiteral("日本語"));
            QCOMPARE(child<QComboBox>(dialog, "cboLanguage")->itemText(2),
                     QStringLiteral("English"));
            child<QComboBox>(dialog, "cboLanguage")->setCurrentIndex(index);
            child<QPushButton>(dialog, "cmdOK")->click();
            // A QVERIFY or QCOMPARE that fails inside the lambda only returns from the lambda.
            // seen then stays false, and the check after the trigger reports the failure.
            seen = true;
        });
        child<QAction>(w, "mnuViewOption")->trigger();
        QVERIFY(seen);
        // The setting is checked after each OK, so each of the three choices is shown to be
        // written.
        QCOMPARE(f.settings.value(kSettingsSection, kLanguageKey, QString()), value);
    }
    // With "auto" stored last, windowLanguage must fall back to the language of the running
    // process's own environment.
    QCOMPARE(windowLanguage(f.settings), zz::systemLanguage());
    f.settings.setValue(kSettingsSection, kLanguageKey, QStringLiteral("en"));
    QCOMPARE(windowLanguage(f.settings), Language::English);
    QVERIFY(!f.settings.contains(kSettingsSection, kSnapshotKey));
}

// Every text the sources mark has its English translation: lupdate run on
// the sources into a copy of the translation lists each one that has none.
void TestLanguage::translationComplete() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // lupdate works on a copy in a temporary directory, so the translation kept with the sources
    // is never changed by the test.
    const QString ts = dir.filePath(QStringLiteral("zozavado_en.ts"));
    QVERIFY(QFile::copy(QStringLiteral(ZZ_TRANSLATION), ts));
    // Makes the copy writable by its owner, so lupdate can rewrite it even when the original file
    // was read-only.
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(ZZ_SOURCE_DIR));
    // ZZ_LUPDATE_ARGUMENTS holds the arguments separated by '|'. They are split up, then "-ts" and
    // the copy's path are appended.
    lupdate.start(QStringLiteral(ZZ_LUPDATE), QString::fromUtf8(ZZ_LUPDATE_ARGUMENTS).split(u'|') +
                                                  QStringList{QStringLiteral("-ts"), ts});
    // waitForFinished returns false after 120 seconds, which fails the test rather than letting it
    // hang.
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);

    QFile file(ts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList missing;
    QStringList uncounted;
    QString context;
    QString source;
    bool numerus = false;
    int messages = 0;
    // A number that counts something: %n, or a number before a counter.
    static const QRegularExpression count(
        QStringLiteral("%n|%\\d+\\s*(台|回|件|行(?!目)|ブロック|個|秒|分)"));
    // Only start elements are handled. The context's name and the message's numerus flag are
    // remembered and apply to the source and translation that follow them.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            numerus = xml.attributes().value(QStringLiteral("numerus")) == u"yes";
        } else if (xml.name() == u"source") {
            // Every source counts as one message, whether or not its translation turns out
            // complete.
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            ++messages;
            // A counted source in a message that is not numerus is listed. Its count would then
            // read the same for one and for more.
            if (source.contains(count) && !numerus)
                uncounted << QStringLiteral("%1: %2").arg(context, source);
        } else if (xml.name() == u"translation") {
            const bool unfinished = xml.attributes().value(QStringLiteral("type")) == u"unfinished";
            // English has two forms of a count (one, more); each is written.
            QStringList forms;
            if (numerus) {
                // readNextStartElement walks the numerusform children until the translation
                // element closes, collecting one form each.
                while (xml.readNextStartElement())
                    forms << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                forms << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
            // A message is listed as missing if it is marked unfinished, has the wrong number of
            // forms (two if numerus, else one), or has any empty form. For example, a numerus
            // message with a single form is listed.
            if (unfinished || forms.size() != (numerus ? 2 : 1) || forms.contains(QString()))
                missing << QStringLiteral("%1: %2").arg(context, source);
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Guards against an empty or unparsed file passing the two emptiness checks below with nothing
    // checked.
    QVERIFY(messages > 0);
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("%1 text(s) without English:\n").arg(missing.size()) +
                        missing.join(u'\n')));
    QVERIFY2(uncounted.isEmpty(),
             qPrintable(QStringLiteral("%1 count(s) not written with %n and tr(…, n):\n")
                            .arg(uncounted.size()) +
                        uncounted.join(u'\n')));
}

// n selects the plural form and replaces %n. argument then fills %1 after translation. For
// example, "2 controllers" translates with n = 2 to the plural form, and arg("2") fills %1, giving
// "2 of 2 controllers succeeded".
void TestLanguage::countsInEnglish_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("argument"); // for %1; empty: none
    QTest::addColumn<QString>("english");
    QTest::newRow("1 controller") << "Kqctl"
                                  << "%n台中 成功%1台" << 1 << "1"
                                  << "1 of 1 controller succeeded";
    QTest::newRow("2 controllers") << "Kqctl"
                                   << "%n台中 成功%1台" << 2 << "2"
                                   << "2 of 2 controllers succeeded";
    QTest::newRow("1 block") << "Kqctl"
                             << "データの転送が完了しました。（%nブロック）" << 1 << ""
                             << "The data was written to the controller (1 block).";
    QTest::newRow("5 blocks") << "Kqctl"
                              << "データの転送が完了しました。（%nブロック）" << 5 << ""
                              << "The data was written to the controller (5 blocks).";
    QTest::newRow("1 poll") << "Kqctl"
                            << "監視を終了しました（ポーリング%n回）" << 1 << ""
                            << "Monitoring ended (1 poll)";
    QTest::newRow("3 polls") << "Kqctl"
                             << "監視を終了しました（ポーリング%n回）" << 3 << ""
                             << "Monitoring ended (3 polls)";
    QTest::newRow("1 row recorded") << "zz::control::InputOutputWindow"
                                    << "記録を停止しました：%1（%n件）" << 1 << "io.csv"
                                    << "Recording stopped: io.csv (1 row)";
    QTest::newRow("3 rows recorded") << "zz::control::InputOutputWindow"
                                     << "記録を停止しました：%1（%n件）" << 3 << "io.csv"
                                     << "Recording stopped: io.csv (3 rows)";
    QTest::newRow("1 second") << "NetworkPort"
                              << "%n 秒以内に接続できませんでした。" << 1 << ""
                              << "Could not connect within 1 second.";
    QTest::newRow("3 seconds") << "NetworkPort"
                               << "%n 秒以内に接続できませんでした。" << 3 << ""
                               << "Could not connect within 3 seconds.";
}

// A count reads as English has it, one and more, through the program's own
// English translation.
void TestLanguage::countsInEnglish() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(int, n);
    QFETCH(QString, argument);
    QFETCH(QString, english);
    const English translation;
    // The context strings must match the translation's contexts exactly, or translate returns the
    // source text unchanged.
    QString text = QCoreApplication::translate(context.toUtf8().constData(),
                                               source.toUtf8().constData(), nullptr, n);
    if (!argument.isEmpty())
        text = text.arg(argument);
    QCOMPARE(text, english);
}

// A row with an empty expectation is checked only for having no Japanese characters. The row named
// "unknown" passes 200.
void TestLanguage::systemWordsInEnglish_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("english");
    QTest::newRow("ENOENT") << ENOENT
                            << "The file or folder is not there. Check the name and the place.";
    QTest::newRow("ENOSPC") << ENOSPC << "";
    QTest::newRow("EACCES") << EACCES << "";
    QTest::newRow("EIO") << EIO << "";
    QTest::newRow("unknown") << 200 << "";
}

// The system's failures are worded in English under English too: the words
// come from the table's own context, which the translation must carry.
void TestLanguage::systemWordsInEnglish() {
    QFETCH(int, error);
    QFETCH(QString, english);
    const English translation;
    const QString text = zz::errnoText(error);
    // U+3000–U+9FFF covers CJK punctuation, kana and ideographs, and U+FF00–U+FFEF covers
    // full-width forms, so any Japanese character in the text matches.
    static const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    QVERIFY2(!text.contains(japanese), qPrintable(text));
    if (!english.isEmpty())
        QCOMPARE(text, english);
}

// Each row names the menu action to trigger, a fault text for sim::parseFault, and the prompts
// expected in order. The expected texts keep their "\r\n" line breaks. The controller-error rows
// expect no prompt at all, only the label checked at the end.
void TestLanguage::messages_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("command"); // the menu item's object name
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("mode, ja") << false << "mnuModeTrancefer"
                              << "" << QStringList{"通信モードに変更されました。"};
    QTest::newRow("mode, en") << true << "mnuModeTrancefer"
                              << "" << QStringList{"Switched to communication mode."};
    QTest::newRow("time-out, ja")
        << false << "mnuModeGaibu"
        << "silent"
        << QStringList{"通信タイムアウトエラー！\r\n以下の項目を確認してください。\r\n"
                       "１．コントローラーの電源が入っていますか？\r\n"
                       "２．通信ケーブルが接続されていますか？"};
    QTest::newRow("time-out, en") << true << "mnuModeGaibu"
                                  << "silent"
                                  << QStringList{
                                         "Communication time-out error!\r\nCheck the following.\r\n"
                                         "1. Is the controller switched on?\r\n"
                                         "2. Is the communication cable connected?"};
    QTest::newRow("version, ja") << false << "mnuViewCtVersion"
                                 << ""
                                 << QStringList{"このコントローラーのバージョンは、1.0です。"};
    QTest::newRow("version, en") << true << "mnuViewCtVersion"
                                 << "" << QStringList{"This controller's version is 1.0."};
    QTest::newRow("verify an empty set, ja")
        << false << "mnuCtShogo"
        << ""
        << QStringList{
               "データが入力されていない箇所があります。\r\n"
               "データをすべて入力するか、ファイルからデータを読み込んでから実行して下さい。"};
    QTest::newRow("verify an empty set, en")
        << true << "mnuCtShogo"
        << ""
        << QStringList{"Some data has not been entered.\r\n"
                       "Enter all the data, or read the data from a file, then try again."};
    QTest::newRow("write an empty set, ja")
        << false << "mnuFileLoadtoCt"
        << ""
        << QStringList{"データが入力されていないところがあります。\r\n"
                       "データをすべて入力してから再度実行してください。"};
    QTest::newRow("write an empty set, en")
        << true << "mnuFileLoadtoCt"
        << ""
        << QStringList{"Some data has not been entered.\r\nEnter all the data, then try again."};
    QTest::newRow("controller error, ja") << false << "mnuModeTrancefer"
                                          << "error=04" << QStringList{};
    QTest::newRow("controller error, en") << true << "mnuModeTrancefer"
                                          << "error=04" << QStringList{};
}

// The main messages of the window in both languages, as the user is asked;
// a controller's error shows its number and words beside the lamp.
void TestLanguage::messages() {
    QFETCH(bool, english);
    QFETCH(QString, command);
    QFETCH(QString, faults);
    QFETCH(QStringList, expected);
    // The translator is installed only for English rows, and before the window is built, so texts
    // set at construction are translated too; the menu title check shows this. It is declared
    // before the fixture, so it is destroyed after the window.
    std::optional<English> translation;
    if (english)
        translation.emplace();
    EmulatorFixture f;
    MainWindow& w = f.open();
    QCOMPARE(child<QMenu>(w, "mnuFile")->title(),
             english ? QStringLiteral("&File") : QStringLiteral("ファイル(&F)"));
    // The fault is added after the window opens and before the action runs, so it applies to the
    // triggered command.
    if (!faults.isEmpty()) {
        const auto fault = sim::parseFault(faults);
        QVERIFY(fault);
        f.port.engine.addFault(*fault);
    }
    auto* action = w.findChild<QAction*>(command);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(texts(f.prompter), expected);
    // Only rows whose fault starts with "error" check the label beside the lamp.
    if (faults.startsWith(u"error"))
        QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(),
                 english ? QStringLiteral("EEPROM read error")
                         : QStringLiteral("EEPROM読み取りエラー"));
}

// out and err are prefixes of what kqctl writes, and an empty one means nothing may be written.
// "{dir}" stands for the temporary directory the files are written to.
void TestLanguage::kqctlInEnglish_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // what the standard output starts with
    QTest::addColumn<QString>("err");
    QTest::newRow("read") << QStringList{"read", "--simulate", "-d", "1"} << 0
                          << "1: Read complete\n  High speed: speed: 20\n"
                             "  High speed: acceleration: 2\n"
                          << "";
    QTest::newRow("failure")
        << QStringList{"read", "-d", "/nonexistent/ttyKQ"} << 3
        << "" // a failure on stderr, with advice for kqctl's user
        << "/nonexistent/ttyKQ: Could not open the port (/nonexistent/ttyKQ).\n"
           "  Device not found. Check the cable and the device given with -d (kqctl ports "
           "lists the ports).\n";
    // Each differing value by its one English label, a copy's marked.
    QTest::newRow("diff") << QStringList{"diff", "{dir}/a.kqd", "{dir}/b.kqd", "--group"} << 1
                          << "Verification found different values: High speed: acceleration, "
                             "High speed: acceleration (2), Position 2, No-part count.\n"
                          << "";
    QTest::newRow("usage error") << QStringList{"raed", "-d", "1"} << 2 << ""
                                 << "kqctl: Unknown command: raed\nDid you mean: read\n"
                                    "kqctl --help shows the usage.\n";
}

// kqctl under an English system: its messages and errors in English.
void TestLanguage::kqctlInEnglish() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Two files for a diff: b's high-speed acceleration (both copies), position No.2
    // and no-work counter other than a's.
    const std::pair<const char*, QByteArray> files[] = {
        {"a.kqd", "a.kqd\r\n10,1,2,120,5\r\n10,1,2,5\r\n4,2,1,300,3\r\n4,2,1,3\r\n"
                  "8,400,4,50\r\n20,30,10,0\r\n5,6,100,100\r\n"},
        {"b.kqd", "b.kqd\r\n10,2,2,120,5\r\n10,3,2,5\r\n4,2,1,301,3\r\n4,2,1,3\r\n"
                  "8,400,4,50\r\n20,31,10,0\r\n5,6,100,100\r\n"}};
    // The write must both succeed and write every byte, or the diff row would compare short files.
    for (const auto& [name, bytes] : files) {
        QFile file(home.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    args.replaceInStrings(QStringLiteral("{dir}"), home.path());
    // LC_ALL and LC_MESSAGES inherited from the test's environment are removed, so LANG alone
    // decides. By the precedence the systemLanguage rows fix, an inherited LC_ALL would otherwise
    // override it.
    const KqctlRun r = runKqctlIn(QStringLiteral(KQCTL_PATH), home.path(), args, [](QProcess& p) {
        QProcessEnvironment env = p.processEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        p.setProcessEnvironment(env);
    });
    // The list of the serial devices present may follow a failure.
    if (err.isEmpty())
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    else
        QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    if (out.isEmpty())
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    else
        QVERIFY2(r.out.startsWith(out), qPrintable(r.out));
    // The status is checked last, so a wrong status is reported only after the output has already
    // matched.
    QCOMPARE(r.status, status);
}

// What an entry records is the same whatever the language: kqctl's JSON
// gives the same `detail` under Japanese and English, and the history
// window words it in the reader's language. An entry recorded before, in
// the words of its day, is shown as it is.
void TestLanguage::historyDetails_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("confirmed");
    QTest::addColumn<QString>("english"); // what the English window says of it
    QTest::newRow("verification") << "verify"
                                  << "differs"
                                  << R"({"differences":["position2","homeSpeed"]})" << QStringList()
                                  << QString();
    QTest::newRow("write stopped") << "write"
                                   << "stopped"
                                   << R"({"planned":["02","04","03","05","1F"]})"
                                   << QStringList{"02"} << "Blocks confirmed: 02 (1/5)";
    QTest::newRow("recorded in words before")
        << "verify"
        << "differs" << QStringLiteral("位置２") << QStringList() << QStringLiteral("位置２");
}

void TestLanguage::historyDetails() {
    QFETCH(QString, operation);
    QFETCH(QString, outcome);
    QFETCH(QString, stored);
    QFETCH(QStringList, confirmed);
    QFETCH(QString, english);
    QTemporaryDir home;
    // kqctl is run with home.path() and must list exactly this one entry, so the store is created
    // under that same directory.
    history::Store store(home.filePath(QStringLiteral("zozavado/history.sqlite")));
    history::Entry e;
    // The value from operationOf is dereferenced unchecked; every row names an operation it
    // accepts.
    e.operation = *history::operationOf(operation);
    e.outcome = outcome == u"stopped" ? history::Outcome::Stopped : history::Outcome::Differs;
    e.device = QStringLiteral("/dev/ttyS0");
    e.program = QStringLiteral("kqctl");
    e.kqd = QByteArray("kqdata1.kqd\r\n");
    e.confirmed = confirmed;
    e.detail = stored;
    QVERIFY(store.add(e));

    QList<QJsonValue> details;
    // LC_ALL is set, which the systemLanguage rows show overrides LANG, so each run is Japanese
    // and then English whatever the test's own environment holds.
    for (const QString lang : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
        const KqctlRun r = runKqctlIn(QStringLiteral(KQCTL_PATH), home.path(),
                                      {"history", "--json"}, [&](QProcess& p) {
                                          QProcessEnvironment env = p.processEnvironment();
                                          env.insert(QStringLiteral("LC_ALL"), lang);
                                          p.setProcessEnvironment(env);
                                      });
        QCOMPARE(r.status, 0);
        const QJsonArray entries = QJsonDocument::fromJson(r.out.toUtf8())
                                       .object()
                                       .value(QStringLiteral("entries"))
                                       .toArray();
        QCOMPARE(entries.size(), 1);
        details << entries.at(0).toObject().value(QStringLiteral("detail"));
    }
    QCOMPARE(details.at(1), details.at(0));
    // A JSON detail is compared as an object, and plain words are compared as a string. The
    // "recorded in words before" row thus checks that kqctl gives old text back unchanged.
    const QJsonValue asStored = stored.startsWith(u'{')
                                    ? QJsonValue(QJsonDocument::fromJson(stored.toUtf8()).object())
                                    : QJsonValue(stored);
    QCOMPARE(details.at(0), asStored);

    // Installed only after both kqctl runs, so it affects just the history window in this process.
    English inEnglish;
    HistoryWindow w(store, {});
    w.selectEntries({1});
    const QString shown = child<QLabel>(w, "lblCompare")->text();
    // For the verification row the expected text is the two fields' labels, joined by ", " in the
    // order the stored differences list them.
    if (english.isEmpty()) // the labels of the values, as the English window names them
        english = params::fieldLabel(params::FieldId::Posi2, false) + QStringLiteral(", ") +
                  params::fieldLabel(params::FieldId::HomeSokudo, false);
    QVERIFY2(shown.contains(english), qPrintable(shown));
    // Only JSON details must be shown free of Japanese. The plain-words row is expected to appear
    // exactly as it was stored.
    if (stored.startsWith(u'{')) {
        static const QRegularExpression japanese(
            QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
        QVERIFY2(!shown.contains(japanese), qPrintable(shown));
    }
}

// QTEST_MAIN creates the application object before the slots run, so the translators installed by
// English have an application to join.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
