/*
 * Checks interface files and string tables as data, before a screen ever loads them. The central
 * function reads a form twice, first as XML to examine its dynamic properties and then through a
 * loader that really builds it, and returns its complaints as a list of texts. One test runs it
 * over the whole source tree; others feed it faulty forms to prove that it notices. Since
 * complaints are gathered before anything is asserted, one run reports them together.
 */
#include "foundation/LocalString.h"
#include "platform/Paths.h"
#include "uikit/KitWidgets.h"
#include "uikit/Theme.h"
#include "uikit/UiAttributes.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUiLoader>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A file that is absent or is not valid JSON gives an empty object, so every key looked up in it
// then counts as missing.
QJsonObject stringsTable(const QString& code)
{
    QFile file(hx::resourceRoot() + QStringLiteral("/strings/") + code + QStringLiteral(".json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Builds the kit's own widgets for real, so their properties are set on them as uic-generated code sets them. Other
// custom widgets are built as the class they extend.
class KitLoader : public QUiLoader
{
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        // A null from create means that the class is not one of the kit's, and the stock loader
        // takes over. The name is set here because create does not receive it, while the loader's
        // own path does.
        if (QWidget* widget = KitWidgets::create(className, parent)) {
            widget->setObjectName(name);
            return widget;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

// Whether the widget class of the interface file has a property of that name (the kit's widgets declare theirs).
bool classHasProperty(const QString& className, const QString& name)
{
    // The widget is built just to read its meta-object and is deleted on return. The lookup covers
    // inherited properties too, and a class that create does not know answers false.
    std::unique_ptr<QWidget> widget(KitWidgets::create(className, nullptr));
    return widget && widget->metaObject()->indexOfProperty(name.toLatin1().constData()) >= 0;
}

// Everything wrong with one interface file: unknown attributes, text keys missing from a strings table, colour names
// missing from the theme, and a file the loader cannot build.
QStringList lint(const QString& path)
{
    QStringList problems;
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return { path + QStringLiteral(": not readable XML") };
    // Strips a column prefix so that the plain attribute name is checked: column2_textKey becomes
    // textKey.
    static const QRegularExpression columnPrefix(QStringLiteral("^column\\d+_"));
    const QJsonObject english = stringsTable(QStringLiteral("en"));
    const QJsonObject german = stringsTable(QStringLiteral("de"));
    QStringList customClasses;
    const QDomNodeList customWidgets = document.elementsByTagName(QStringLiteral("customwidget"));
    for (int i = 0; i < customWidgets.size(); ++i)
        customClasses << customWidgets.at(i).firstChildElement(QStringLiteral("class")).text();
    const QDomNodeList properties = document.elementsByTagName(QStringLiteral("property"));
    for (int i = 0; i < properties.size(); ++i) {
        const QDomElement property = properties.at(i).toElement();
        // In an interface file stdset="0" marks a dynamic property, one set by name through
        // setProperty instead of by a setter. A wrong name there still compiles, which is why
        // these are the ones examined; ordinary properties are skipped.
        if (property.attribute(QStringLiteral("stdset")) != u"0")
            continue;
        const QString name = property.attribute(QStringLiteral("name")).remove(columnPrefix);
        // A property whose value is not a string gives an empty text here, which the colour check
        // below accepts.
        const QString text = property.firstChildElement(QStringLiteral("string")).text();
        const QString className = property.parentNode().toElement().attribute(QStringLiteral("class"));
        // Every colour attribute has "Color" in its name (textColor, hoverColor, borderColorNormal ...).
        const bool isColor = name.contains(QStringLiteral("Color"));
        // A custom widget of a screen's own is built as its base class here, so its own names cannot be checked.
        const bool ownWidget = customClasses.contains(className) && !KitWidgets::classNames().contains(className);
        // The branches exclude each other, so a property yields at most one problem, and an
        // unknown name is reported before its value is looked at. A colour passes if it is empty,
        // starts with # or is named in the theme.
        if (!UiAttributes::knownAttributes().contains(name) && !classHasProperty(className, name) && !ownWidget)
            problems << QStringLiteral("%1: unknown attribute '%2'").arg(path, name);
        else if ((name == u"textKey" || name == u"textKeyPH") && (!english.contains(text) || !german.contains(text)))
            problems << QStringLiteral("%1: text key '%2' missing from a strings table").arg(path, text);
        else if (isColor && !text.isEmpty() && !text.startsWith(u'#') && !Theme::color(text))
            problems << QStringLiteral("%1: unknown colour '%2'").arg(path, text);
    }
    // Parsing the XML has read the file to its end; without going back to the start the loader
    // would find nothing to build.
    file.seek(0);
    KitLoader loader;
    std::unique_ptr<QWidget> built(loader.load(&file));
    if (!built)
        problems << QStringLiteral("%1: cannot be built: %2").arg(path, loader.errorString());
    return problems;
}

} // namespace

TEST(InterfaceFileLintTest, EveryInterfaceFileBuildsAndNamesOnlyKnownAttributesKeysAndColours)
{
    QStringList problems;
    QDirIterator files(
        QStringLiteral(HX_UI_SOURCE_DIR), { QStringLiteral("*.ui") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        problems += lint(files.next());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST(InterfaceFileLintTest, TheLintFindsWhatIsWrong)
{
    const QStringList problems = lint(QStringLiteral(HX_SOURCE_DIR "/tests/uikit/AttributeFixture.ui"));
    // The fixture holds a single wrong attribute. The exact count shows both that the lint sees it
    // and that it raises no false alarm about the rest of the form.
    ASSERT_EQ(problems.size(), 1) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.first().contains(QStringLiteral("unknown attribute 'noSuchAttribute'")));
}

TEST(InterfaceFileLintTest, EveryLanguageHasTheSameKeysAndNoEmptyText)
{
    const QDir folder(hx::resourceRoot() + QStringLiteral("/strings"));
    const QStringList tables = folder.entryList({ QStringLiteral("*.json") }, QDir::Files);
    ASSERT_TRUE(tables.contains(QStringLiteral("en.json"))) << tables.join(u' ').toStdString();
    const QJsonObject english = stringsTable(QStringLiteral("en"));
    ASSERT_FALSE(english.isEmpty());
    QStringList problems;
    for (const QString& table : tables) {
        // Drops the five characters of ".json", so "de.json" becomes "de".
        const QString code = table.chopped(5);
        const QJsonObject strings = stringsTable(code);
        // The keys are compared in both directions: this loop finds those a table lacks, the next
        // those it has in excess. English goes through as well, which is how an empty English text
        // is found.
        for (auto it = english.begin(); it != english.end(); ++it) {
            if (!strings.contains(it.key()))
                problems << QStringLiteral("%1: missing '%2'").arg(code, it.key());
        }
        for (auto it = strings.begin(); it != strings.end(); ++it) {
            if (!english.contains(it.key()))
                problems << QStringLiteral("%1: '%2' is not in the English table").arg(code, it.key());
            else if (it.value().toString().trimmed().isEmpty())
                problems << QStringLiteral("%1: empty text for '%2'").arg(code, it.key());
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST(InterfaceFileLintTest, KitWidgetsBuildWithTheirOwnAttributes)
{
    const QString fixture = QStringLiteral(HX_SOURCE_DIR "/tests/uikit/KitFixture.ui");
    // The untouched form must pass first, so that the problems counted below can come from nothing
    // but the two edits.
    EXPECT_TRUE(lint(fixture).isEmpty()) << lint(fixture).join(u'\n').toStdString();

    QFile file(fixture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString broken = QString::fromUtf8(file.readAll());
    // If the fixture no longer contained these exact texts, replace would change nothing and the
    // count of two below would fail.
    broken.replace(QStringLiteral("<string>AccentRed</string>"), QStringLiteral("<string>NoSuchColour</string>"));
    broken.replace(QStringLiteral("\"cornerRadius\""), QStringLiteral("\"cornerRadious\""));
    QTemporaryDir folder;
    QFile copy(folder.filePath(QStringLiteral("Broken.ui")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(broken.toUtf8());
    // Closing writes out what is buffered; lint opens the same path through a file object of its
    // own and would otherwise read an incomplete form.
    copy.close();
    const QStringList problems = lint(copy.fileName());
    // Two problems and no third: the form still builds, because setting an undeclared property on
    // a QObject just adds a dynamic one.
    EXPECT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("unknown colour 'NoSuchColour'")));
    EXPECT_TRUE(problems.join(u'\n').contains(QStringLiteral("unknown attribute 'cornerRadious'")));
}
