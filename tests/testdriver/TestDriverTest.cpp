// The test driver's commands on a small window (widgets found by name and path, real clicks and typing, item views,
// a file dialog, a menu) and who may reach its socket.
#include "testdriver/TestDriver.h"
#include "support/TestEnvironment.h"
#include "testdriver/DriverCommands.h"
#include "uikit/buttons/BoxButton.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using hx::test::TestEnvironment;

namespace {

// The parent needs a layout already. Adding the widget to it also makes the parent its owner, so
// callers don't delete what they pass in.
QWidget* addNamed(QWidget* widget, const char* name, QWidget* parent)
{
    widget->setObjectName(QString::fromLatin1(name));
    parent->layout()->addWidget(widget);
    return widget;
}

// A window with two panes that both hold an "okButton", a box button of the kit, a field, a check box, a table with
// a check column, a hidden and a disabled button, and a menu.
struct DriverFixture
{
    // Builds the whole window and shows it, since the commands tell visible widgets from hidden
    // ones. The handlers capture this, so the fixture has to stay where it was built.
    DriverFixture()
    {
        window.setObjectName(QStringLiteral("fixtureWindow"));
        window.setWindowTitle(QStringLiteral("Fixture"));
        window.setLayout(new QVBoxLayout);
        for (const char* paneName : { "leftPane", "rightPane" }) {
            auto* pane = addNamed(new QWidget, paneName, &window);
            pane->setLayout(new QVBoxLayout);
            // The same object name in both panes is intended: only a path can tell the two buttons
            // apart. The cast is sound because addNamed() returns the very widget it was given.
            auto* ok = static_cast<QPushButton*>(addNamed(new QPushButton(QStringLiteral("OK")), "okButton", pane));
            // paneName points to a string literal, so the copied pointer stays good after the
            // loop.
            QObject::connect(ok, &QPushButton::clicked, ok, [this, paneName]() { clicks << paneName; });
        }
        box = static_cast<BoxButton*>(addNamed(new BoxButton, "saveBoxButton", &window));
        box->setTitleString(QStringLiteral("Save"));
        QObject::connect(box, &BoxButton::clicked, box, [this]() { clicks << "box"; });
        field = static_cast<QLineEdit*>(addNamed(new QLineEdit(QStringLiteral("old")), "nameLineEdit", &window));
        check = static_cast<QCheckBox*>(addNamed(new QCheckBox(QStringLiteral("On")), "onCheckBox", &window));
        time = static_cast<QTimeEdit*>(addNamed(new QTimeEdit, "startTimeEdit", &window));
        addNamed(new QLabel(QStringLiteral("Ready")), "statusLabel", &window);
        addNamed(new QPushButton(QStringLiteral("Hidden")), "hiddenButton", &window)->hide();
        addNamed(new QPushButton(QStringLiteral("Off")), "offButton", &window)->setEnabled(false);

        // Column 0 holds only the check box and column 1 the file name, so a row has one cell with
        // a check state and one without.
        model.setHorizontalHeaderLabels({ QStringLiteral(""), QStringLiteral("File") });
        for (const char* file : { "eicar.com", "report.pdf" }) {
            auto* tick = new QStandardItem;
            tick->setCheckable(true);
            tick->setCheckState(Qt::Unchecked);
            model.appendRow({ tick, new QStandardItem(QString::fromLatin1(file)) });
        }
        table = static_cast<QTableView*>(addNamed(new QTableView, "filesTableView", &window));
        // The view does not take ownership; the model is a member of the fixture.
        table->setModel(&model);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);

        auto* action = menu.addAction(QStringLiteral("Quit"));
        action->setObjectName(QStringLiteral("quitAction"));
        QObject::connect(action, &QAction::triggered, &menu, [this]() { clicks << "quit"; });

        window.resize(400, 600);
        window.show();
    }

    // Runs a command and lets the deferred input happen.
    QJsonObject run(const QJsonObject& command)
    {
        const QJsonObject answer = commands.run(command);
        // The condition never holds, so this simply runs the event loop for about 50 ms, in five
        // steps of 10. The answer was taken before that, which is why tests look for a click's
        // effect in the fixture after run() returns.
        TestEnvironment::waitFor([]() { return false; }, 50);
        return answer;
    }

    // Owns the widgets that the pointers below refer to. As the first member it is destroyed last.
    QWidget window;
    BoxButton* box = nullptr;
    QLineEdit* field = nullptr;
    QCheckBox* check = nullptr;
    QTimeEdit* time = nullptr;
    QTableView* table = nullptr;
    QStandardItemModel model;
    QMenu menu;
    // What was triggered, in order: a pane's name, "box" or "quit".
    QStringList clicks;
    DriverCommands commands;
};

// Builds the JSON object of a command. The fields are taken by value, so the caller's object is
// left as it was.
QJsonObject command(const char* name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("command"), QString::fromLatin1(name));
    return fields;
}

// The same for a command that addresses a widget; the widget may be a bare object name or a path
// of names joined by slashes.
QJsonObject named(const char* commandName, const char* widget, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("name"), QString::fromLatin1(widget));
    return command(commandName, fields);
}

// Checks both halves of the rule: a name must lead to exactly one visible widget, and that widget
// must be enabled. The rows share one fixture, so the accepted clicks add up in f.clicks and are
// compared once at the end.
TEST(DriverCommandsTest, ClicksReachTheOneVisibleEnabledWidgetByItsPath)
{
    DriverFixture f;
    // "okButton" fits both panes and is refused, while "rightPane/okButton" fits one. A path may
    // start at the window or further down. A hidden widget gets the same error as one that does
    // not exist, but a disabled one is told apart.
    const struct
    {
        const char* name;
        bool ok;
        const char* error;
    } rows[] = {
        { "okButton", false, "2 visible widgets \"okButton\"" },
        { "rightPane/okButton", true, "" },
        { "fixtureWindow/leftPane/okButton", true, "" },
        { "saveBoxButton", true, "" },
        { "hiddenButton", false, "no visible widget \"hiddenButton\"" },
        { "offButton", false, "\"offButton\" is disabled" },
        { "missingButton", false, "no visible widget \"missingButton\"" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QJsonObject answer = f.run(named("click", row.name));
        EXPECT_EQ(answer.value(QStringLiteral("ok")).toBool(), row.ok);
        // A missing key reads as an empty string, so the rows that succeed can be compared in the
        // same way.
        EXPECT_EQ(answer.value(QStringLiteral("error")).toString(), QString::fromLatin1(row.error));
    }
    // The box button's inner button took the click at the box's centre, so its own signal ran.
    EXPECT_EQ(
        f.clicks, QStringList({ QStringLiteral("rightPane"), QStringLiteral("leftPane"), QStringLiteral("box") }));

    f.run(named("click", "onCheckBox"));
    EXPECT_TRUE(f.check->isChecked());
}

// Unlike a click, find also reports widgets that are hidden, and says so in their description.
TEST(DriverCommandsTest, FindDescribesWhatTheScreenShows)
{
    DriverFixture f;
    const QJsonArray widgets = f.run(named("find", "saveBoxButton")).value(QStringLiteral("widgets")).toArray();
    ASSERT_EQ(widgets.size(), 1);
    const QJsonObject box = widgets.at(0).toObject();
    EXPECT_EQ(box.value(QStringLiteral("class")).toString(), QStringLiteral("BoxButton"));
    EXPECT_EQ(box.value(QStringLiteral("text")).toString(), QStringLiteral("Save"));
    EXPECT_TRUE(box.value(QStringLiteral("visible")).toBool());
    EXPECT_TRUE(box.value(QStringLiteral("enabled")).toBool());

    const QJsonObject hidden
        = f.run(named("find", "hiddenButton")).value(QStringLiteral("widgets")).toArray().at(0).toObject();
    EXPECT_FALSE(hidden.value(QStringLiteral("visible")).toBool());
    const QJsonObject check
        = f.run(named("find", "onCheckBox")).value(QStringLiteral("widgets")).toArray().at(0).toObject();
    // Compared with a JSON false instead of through toBool(), which would also turn a missing key
    // into false.
    EXPECT_EQ(check.value(QStringLiteral("checked")), QJsonValue(false));
    EXPECT_TRUE(f.run(named("find", "missing")).value(QStringLiteral("widgets")).toArray().isEmpty());

    const QJsonArray windows = f.run(command("windows")).value(QStringLiteral("windows")).toArray();
    // Searched by name, so the test depends neither on the order of the windows nor on how many
    // there are.
    const auto fixture = std::find_if(windows.begin(), windows.end(), [](const QJsonValue& window) {
        return window.toObject().value(QStringLiteral("name")).toString() == u"fixtureWindow";
    });
    // Has to stop the case here, as the next line dereferences the iterator.
    ASSERT_NE(fixture, windows.end());
    EXPECT_EQ(fixture->toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Fixture"));
}

// Typing must act as a user would, while set writes a property directly from a JSON value.
TEST(DriverCommandsTest, TypingGoesThroughTheKeyboardAndPropertiesTakeText)
{
    DriverFixture f;
    QStringList edits;
    // QLineEdit sends textEdited for a user's edits but not for setText(), so an entry here shows
    // that the text came in as input.
    QObject::connect(f.field, &QLineEdit::textEdited, f.field, [&edits](const QString& text) { edits << text; });
    EXPECT_TRUE(f.run(named("type", "nameLineEdit", { { QStringLiteral("text"), QStringLiteral("/home/a b") } }))
                    .value(QStringLiteral("ok"))
                    .toBool());
    // Without "replace" the text is added to what the field held: "old" and "/home/a b" give
    // "old/home/a b".
    EXPECT_EQ(f.field->text(), QStringLiteral("old/home/a b"));
    const QJsonObject replaced = f.run(named("type", "nameLineEdit",
        { { QStringLiteral("text"), QStringLiteral("Downloads") }, { QStringLiteral("replace"), true } }));
    // The answer itself carries the field's text after the typing.
    EXPECT_EQ(replaced.value(QStringLiteral("text")).toString(), QStringLiteral("Downloads"));
    EXPECT_EQ(edits.last(), QStringLiteral("Downloads")) << "the field's user-edit signal ran";

    EXPECT_TRUE(f.run(named("set", "startTimeEdit",
                          { { QStringLiteral("property"), QStringLiteral("time") },
                              { QStringLiteral("value"), QStringLiteral("10:42:00") } }))
                    .value(QStringLiteral("ok"))
                    .toBool());
    // The value was sent as the string "10:42:00", so it had to be converted to the property's own
    // type.
    EXPECT_EQ(f.time->time(), QTime(10, 42));
    // An unknown property has to be refused. QObject::setProperty() would otherwise keep the value
    // as a dynamic property, and a misspelt name would go unnoticed.
    EXPECT_FALSE(
        f.run(named("set", "startTimeEdit",
                  { { QStringLiteral("property"), QStringLiteral("noSuchProperty") }, { QStringLiteral("value"), 1 } }))
            .value(QStringLiteral("ok"))
            .toBool());
}

TEST(DriverCommandsTest, ItemViewsShowTheirRowsAndTakeClicksOnCells)
{
    DriverFixture f;
    // A cell drawn by a widget of its own reads as that widget's texts.
    auto* placed = new QWidget;
    placed->setLayout(new QVBoxLayout);
    placed->layout()->addWidget(new QLabel(QStringLiteral("Germany")));
    // The view takes ownership of the widget. It covers the check box cell of the second row,
    // whose item has no text, so "Germany" below can come only from the label.
    f.table->setIndexWidget(f.model.index(1, 0), placed);
    const QJsonArray rows = f.run(named("rows", "filesTableView")).value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(
        rows.at(1).toObject().value(QStringLiteral("cells")).toArray().at(1).toString(), QStringLiteral("report.pdf"));
    EXPECT_EQ(
        rows.at(1).toObject().value(QStringLiteral("cells")).toArray().at(0).toString(), QStringLiteral("Germany"));
    // The first row's check box is off, which reads as false. Its file cell has no check state and
    // reads as null, so the two cases stay distinct.
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("checked")).toArray().at(0), QJsonValue(false));
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("checked")).toArray().at(1), QJsonValue());

    f.run(named("clickCell", "filesTableView", { { QStringLiteral("row"), 1 }, { QStringLiteral("column"), 1 } }));
    EXPECT_EQ(f.table->currentIndex().row(), 1) << "the click selected the row";
    // Rows count from 0 and the model has two, so row 5 must be refused.
    EXPECT_FALSE(
        f.run(named("clickCell", "filesTableView", { { QStringLiteral("row"), 5 }, { QStringLiteral("column"), 0 } }))
            .value(QStringLiteral("ok"))
            .toBool());
    // A label is found by its name but has no rows to show.
    EXPECT_FALSE(f.run(named("rows", "statusLabel")).value(QStringLiteral("ok")).toBool());
}

// Follows one file dialog from "none open" to the chosen path, then triggers a menu action by its
// object name. The menu is never opened by the test.
TEST(DriverCommandsTest, AnswersTheOpenFileDialogAndClicksMenuActions)
{
    DriverFixture f;
    EXPECT_FALSE(
        f.run({ { QStringLiteral("command"), QStringLiteral("chooseFile") } }).value(QStringLiteral("ok")).toBool())
        << "no dialog is open";
    // The dialog works in directory mode, so the folder to choose must exist.
    QDir(TestEnvironment::home()).mkpath(QStringLiteral("Documents"));
    auto* dialog = new QFileDialog(&f.window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog is made of widgets in this process; a native one would not be.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    QStringList chosen;
    QObject::connect(dialog, &QFileDialog::fileSelected, &f.window, [&chosen](const QString& path) { chosen << path; });
    // open() returns at once, whereas exec() would keep the test from sending the command that
    // answers the dialog.
    dialog->open();
    const QString folder = TestEnvironment::home() + QStringLiteral("/Documents");
    EXPECT_TRUE(
        f.run(command("chooseFile", { { QStringLiteral("path"), folder } })).value(QStringLiteral("ok")).toBool());
    // The dialog may report its choice after the command has been answered, so the signal is
    // waited for.
    EXPECT_TRUE(TestEnvironment::waitFor([&chosen]() { return !chosen.isEmpty(); }));
    EXPECT_EQ(chosen, QStringList { folder });

    EXPECT_TRUE(f.run(command("menu", { { QStringLiteral("action"), QStringLiteral("quitAction") } }))
                    .value(QStringLiteral("ok"))
                    .toBool());
    EXPECT_TRUE(TestEnvironment::waitFor([&f]() { return f.clicks.contains(QStringLiteral("quit")); }));
    EXPECT_FALSE(f.run(command("menu", { { QStringLiteral("action"), QStringLiteral("noAction") } }))
                     .value(QStringLiteral("ok"))
                     .toBool());
    // A command name that the driver does not know is answered with a failure as well.
    EXPECT_FALSE(f.run(command("fly")).value(QStringLiteral("ok")).toBool());
}

// One command over the socket and its answer line.
QJsonObject ask(QLocalSocket& socket, const QByteArray& line)
{
    socket.write(line);
    // waitFor() runs this thread's event loop while it waits, so a driver that was started on the
    // same thread can read the line and reply. On a timeout the caller gets an empty object, in
    // which "ok" reads as false.
    if (!TestEnvironment::waitFor([&socket]() { return socket.canReadLine(); }))
        return {};
    // Takes one line only; further answers stay in the socket's buffer.
    return QJsonDocument::fromJson(socket.readLine()).object();
}

// Tries one socket path per row. The folder is judged as well as the path: it must exist, be
// closed to others, be given as an absolute path and not be reached through a link.
TEST(TestDriverTest, ListensOnlyInAFolderPrivateToThisUser)
{
    QTemporaryDir root;
    const QString open = root.filePath(QStringLiteral("open"));
    const QString closed = root.filePath(QStringLiteral("closed"));
    QDir().mkpath(open);
    QDir().mkpath(closed);
    // Others may list and enter this folder (mode 0705); the next one is open to its owner alone
    // (0700).
    QFile::setPermissions(
        open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The link leads to the private folder, so that row can fail only because of the link.
    QFile::link(closed, root.filePath(QStringLiteral("link")));

    const struct
    {
        const char* name;
        QString path;
        bool listens;
    } rows[] = {
        { "folder others may enter", open + QStringLiteral("/driver"), false },
        { "link to a private folder", root.filePath(QStringLiteral("link/driver")), false },
        { "missing folder", root.filePath(QStringLiteral("missing/driver")), false },
        { "relative path", QStringLiteral("driver"), false },
        { "private folder", closed + QStringLiteral("/driver"), true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new driver for each row, so no earlier attempt affects the next one.
        TestDriver driver;
        QString error;
        EXPECT_EQ(driver.listen(row.path, &error), row.listens) << error.toStdString();
        // The error text is filled exactly when listening fails.
        EXPECT_EQ(error.isEmpty(), row.listens);
    }
}

// Goes the whole way from the environment variable to the answers on the socket, first one command
// at a time and then two in a single write.
TEST(TestDriverTest, AnswersEachCommandLineOnTheSocket)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("driver"));
    QDir().mkpath(folder);
    // Without this the folder's mode would depend on the umask, and the driver listens only in a
    // private folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = folder + QStringLiteral("/socket");
    qputenv(TestDriver::kEnvironmentVariable, path.toUtf8());
    std::unique_ptr<TestDriver> driver(TestDriver::startFromEnvironment(nullptr));
    // Cleared at once, as the last check of this case expects no driver when the variable is
    // unset.
    qunsetenv(TestDriver::kEnvironmentVariable);
    ASSERT_TRUE(driver);

    // Made after the driver has started: widgets are looked up when a command arrives.
    DriverFixture f;
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QJsonObject found = ask(socket, "{\"command\":\"find\",\"name\":\"statusLabel\"}\n");
    EXPECT_EQ(found.value(QStringLiteral("widgets")).toArray().at(0).toObject().value(QStringLiteral("text")),
        QStringLiteral("Ready"));
    // A line that cannot be parsed gets an error answer, and the connection stays usable: the
    // commands below go over the same socket.
    const QJsonObject garbage = ask(socket, "not json\n");
    EXPECT_FALSE(garbage.value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(garbage.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("not a JSON object")));
    // Two commands in one write get two answers, in order.
    socket.write("{\"command\":\"click\",\"name\":\"saveBoxButton\"}\n{\"command\":\"windows\"}\n");
    // peek() leaves the bytes in place, so both answers can be counted by their line ends here and
    // still be read one by one below.
    ASSERT_TRUE(TestEnvironment::waitFor([&socket]() { return QByteArray(socket.peek(1 << 16)).count('\n') >= 2; }));
    EXPECT_TRUE(QJsonDocument::fromJson(socket.readLine()).object().value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(QJsonDocument::fromJson(socket.readLine()).object().contains(QStringLiteral("windows")));
    // The click may take effect after its answer was sent, so its signal is waited for.
    EXPECT_TRUE(TestEnvironment::waitFor([&f]() { return f.clicks.contains(QStringLiteral("box")); }));

    // Without the variable there is no driver.
    EXPECT_EQ(TestDriver::startFromEnvironment(nullptr), nullptr);
}

} // namespace
