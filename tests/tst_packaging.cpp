// What the package tells the desktop and the software centres (packaging/):
// the desktop entry and the AppStream metadata are named by the component id
// the windows give, and the metadata lists every program the package
// installs and the file type the program opens.

#include "common/apptitle.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

using namespace zz;

namespace {

// Reads the packaging files from the directory compiled in as ZZ_PACKAGING_DIR and checks them
// against desktopId() and the space-separated ZZ_INSTALLED_PROGRAMS list. readElements flattens an
// XML file into Element records that the tests search by parent and name. readText and optionsOf
// let the manual-page tests compare each English roff page with its Japanese one. The _data slots
// turn each program, and each type in the MIME file, into its own row, so each one passes or fails
// separately.
const QString kPackaging = QStringLiteral(ZZ_PACKAGING_DIR);

// One record per start element; parent is empty for the root. text joins the trimmed character
// runs directly inside the element: for <a>x<b>y</b>z</a>, a.text is "xz" and b.text is "y".
struct Element {
    QString parent;
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
};

// Every element of an XML file, in document order, with its parent's name
// and its own text.
QList<Element> readElements(const QString& path) {
    // A file that cannot be opened gives an empty list, as does malformed XML after a warning, so
    // callers test isEmpty.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Element> elements;
    // open and indexes are parallel stacks for the open elements: the names, used as parents, and
    // the positions in elements, used to add text.
    QStringList open;
    QList<qsizetype> indexes;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // The position is pushed before the append, so it is the new element's index.
            indexes.append(elements.size());
            elements.append({open.isEmpty() ? QString() : open.last(), xml.name().toString(),
                             xml.attributes(), QString()});
            open.append(xml.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            indexes.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (!indexes.isEmpty())
                elements[indexes.last()].text += xml.text().trimmed();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        qWarning("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
    return xml.hasError() ? QList<Element>{} : elements;
}

QString readText(const QString& path) {
    QFile file(path);
    // An empty string means the file could not be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The options a manual page names, as roff writes them: \-\-name and \-x.
QStringList optionsOf(const QString& page) {
    // The lookbehind skips a \- that follows a word character or a hyphen. "\-\-port\-device"
    // matches whole, and "\-v" matches, but "\-vv" does not, since a single letter must not be
    // followed by another. Duplicates are dropped and first-seen order is kept.
    static const QRegularExpression option(QStringLiteral(
        R"((?<![\w-])\\-(?:\\-[A-Za-z0-9]+(?:\\-[A-Za-z0-9]+)*|[A-Za-z](?![A-Za-z0-9])))"));
    QStringList options;
    for (const QRegularExpressionMatch& m : option.globalMatch(page))
        if (!options.contains(m.captured()))
            options.append(m.captured());
    return options;
}

// The metainfo file sits in the packaging directory, named by the component id plus
// ".metainfo.xml".
QString metainfoPath() {
    return kPackaging + u'/' + desktopId() + QStringLiteral(".metainfo.xml");
}

} // namespace

class TestPackaging : public QObject {
    Q_OBJECT
private slots:
    void componentIdNamesTheFiles();
    void providesEveryProgramAndTheFileType_data();
    void providesEveryProgramAndTheFileType();
    void manualPagesInBothLanguages_data();
    void manualPagesInBothLanguages();
    void japanesePageCoversTheEnglishPage_data();
    void japanesePageCoversTheEnglishPage();
};

void TestPackaging::componentIdNamesTheFiles() {
    // A reversed domain name of three parts or more, as AppStream wants it.
    QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9_-]+){2,}$"))
                 .match(desktopId())
                 .hasMatch(),
             qPrintable(desktopId()));
    const QList<Element> metainfo = readElements(metainfoPath());
    QVERIFY2(!metainfo.isEmpty(), qPrintable(metainfoPath()));
    QString id;
    QString launchable;
    // id is taken only from an <id> directly under <component>, and launchable only from a
    // launchable whose type is desktop-id; if there are several, the last one wins.
    for (const Element& e : metainfo) {
        if (e.parent == u"component" && e.name == u"id")
            id = e.text;
        if (e.name == u"launchable" && e.attributes.value(QStringLiteral("type")) == u"desktop-id")
            launchable = e.text;
    }
    QCOMPARE(id, desktopId());
    QCOMPARE(launchable, desktopId() + QStringLiteral(".desktop"));
    // The desktop entry must exist next to the metainfo file.
    QVERIFY(QFile::exists(kPackaging + u'/' + launchable));
}

// kind is both the row label and the element name searched for under <provides>: "binary" for each
// program, "mediatype" for each type attribute in the MIME file.
void TestPackaging::providesEveryProgramAndTheFileType_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    for (const QString& program :
         QStringLiteral(ZZ_INSTALLED_PROGRAMS).split(u' ', Qt::SkipEmptyParts))
        QTest::newRow(qPrintable(program)) << QStringLiteral("binary") << program;
    int types = 0;
    for (const Element& e : readElements(kPackaging + QStringLiteral("/zozavado-mime.xml"))) {
        if (e.name == u"mime-type") {
            const QString type = e.attributes.value(QStringLiteral("type")).toString();
            QTest::newRow(qPrintable(type)) << QStringLiteral("mediatype") << type;
            ++types;
        }
    }
    // An unreadable or empty MIME file gives no rows, so this check fails instead of passing with
    // nothing tested.
    QVERIFY2(types > 0, "zozavado-mime.xml declares no file type");
}

void TestPackaging::providesEveryProgramAndTheFileType() {
    QFETCH(QString, kind);
    QFETCH(QString, value);
    bool listed = false;
    // The metainfo is read again for each row; a match needs a child of <provides> of that kind
    // whose text equals the value exactly.
    for (const Element& e : readElements(metainfoPath()))
        listed = listed || (e.parent == u"provides" && e.name == kind && e.text == value);
    QVERIFY2(listed, qPrintable(QStringLiteral("<provides> has no <%1>%2</%1>").arg(kind, value)));
}

// Every program's manual page in English and in Japanese, each naming the
// product's controller by its one name in that language.
void TestPackaging::manualPagesInBothLanguages_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    for (const QString& program :
         QStringLiteral(ZZ_INSTALLED_PROGRAMS).split(u' ', Qt::SkipEmptyParts)) {
        QTest::newRow(qPrintable(program))
            << QStringLiteral("/man/%1.1").arg(program) << QStringLiteral("KQ parts");
        QTest::newRow(qPrintable(program + QStringLiteral(", ja")))
            << QStringLiteral("/man/ja/%1.1").arg(program)
            << QStringLiteral("KQ パーツフィーダコントローラ");
    }
}

void TestPackaging::manualPagesInBothLanguages() {
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFile file(kPackaging + page);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QStringLiteral(".TH ")));
    QVERIFY2(text.contains(name), qPrintable(name));
    // Besides holding the one name, a page must not hold this Japanese phrase anywhere.
    QVERIFY(!text.contains(QStringLiteral("部品供給")));
}

// The Japanese page translates the whole English page: every option it names
// and as many sections, so that the two are kept in step.
void TestPackaging::japanesePageCoversTheEnglishPage_data() {
    QTest::addColumn<QString>("program");
    for (const QString& program :
         QStringLiteral(ZZ_INSTALLED_PROGRAMS).split(u' ', Qt::SkipEmptyParts))
        QTest::newRow(qPrintable(program)) << program;
}

void TestPackaging::japanesePageCoversTheEnglishPage() {
    QFETCH(QString, program);
    const QString english = readText(kPackaging + QStringLiteral("/man/%1.1").arg(program));
    const QString japanese = readText(kPackaging + QStringLiteral("/man/ja/%1.1").arg(program));
    QVERIFY(!english.isEmpty());
    QVERIFY(!japanese.isEmpty());
    const QStringList translated = optionsOf(japanese);
    QStringList missing;
    // Only options that are in the English page but missing from the Japanese one fail the test;
    // extra options in the Japanese page are allowed.
    for (const QString& option : optionsOf(english))
        if (!translated.contains(option))
            missing.append(option);
    QVERIFY2(
        missing.isEmpty(),
        qPrintable(
            QStringLiteral("options missing in ja/%1.1: %2").arg(program, missing.join(u' '))));
    // Sections are counted by "\n.SH ", so a .SH on a page's first line would not be counted;
    // pages start with .TH, as manualPagesInBothLanguages checks.
    const QString section = QStringLiteral("\n.SH ");
    QVERIFY2(japanese.count(section) == english.count(section),
             qPrintable(QStringLiteral("ja/%1.1 has %2 .SH sections, %1.1 has %3")
                            .arg(program)
                            .arg(japanese.count(section))
                            .arg(english.count(section))));
}

// No widgets are used, so a core application is enough.
QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
