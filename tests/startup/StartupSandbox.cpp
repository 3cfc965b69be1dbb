/*
 * Builds a temporary resource folder and a link recorder, and points the application at them
 * through the environment variables HARLIX_RESOURCE_DIR and PATH. setUp() starts with the
 * definitions mirror, whose server address goes into the configuration, and ends by loading the
 * demo scenario into that server. The scenario is kept as JSON: later changes edit this copy and
 * send it whole to the server. Setting up has to come before the application reads its
 * configuration.
 */
#include "StartupSandbox.h"

#include "foundation/AppConfig.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace hx::test {
namespace {

const QString kLabelSettingsPath = QStringLiteral("/api1/Configuration/labelsettings/");
const QString kUpdateServersPath = QStringLiteral("/api1/helper/avdefinitionserver/");

// The updater's settings and its certificate authority come from the sandbox; every other engine file from the build.
bool isSandboxFile(const QString& name)
{
    return name == QStringLiteral("avupdate-scanapilib-engine.conf") || name == QStringLiteral("cacert.crt");
}

} // namespace

// Both variables are saved here, before setUp() can change them.
StartupSandbox::StartupSandbox()
    : m_previousResourceDir(qgetenv("HARLIX_RESOURCE_DIR"))
    , m_previousPath(qgetenv("PATH"))
{
}

// The body runs before the members are destroyed, so the variables stop pointing at the temporary
// folders before those are deleted.
StartupSandbox::~StartupSandbox()
{
    qputenv("HARLIX_RESOURCE_DIR", m_previousResourceDir);
    qputenv("PATH", m_previousPath);
}

bool StartupSandbox::setUp(QString* error)
{
    if (!m_definitions.setUp(error))
        return false;
    m_definitions.writeStandardSet();
    // The order matters and the chain stops at the first failure, leaving that step's message in
    // error. The server must be up by now, because writeResourceFolder() asks for its base URL.
    if (!m_definitions.publish(1, error) || !writeResourceFolder(error) || !installLinkRecorder(error))
        return false;

    QFile demo(QStringLiteral(HX_SOURCE_DIR "/tools/devserver/scenarios/demo.json"));
    if (!demo.open(QIODevice::ReadOnly)) {
        *error = demo.fileName() + QStringLiteral(": ") + demo.errorString();
        return false;
    }
    // Text that is not valid JSON gives an empty object here. It is reported a step later, when
    // setUpdateServers() finds no route to change.
    m_scenario = QJsonDocument::fromJson(demo.readAll()).object();
    return setUpdateServers({ m_definitions.httpUrl() }, error);
}

bool StartupSandbox::setUpdateServers(const QStringList& servers, QString* error)
{
    // toArray() returns a copy, so the edited array has to be put back into the scenario after the
    // loop.
    QJsonArray routes = m_scenario.value(QStringLiteral("routes")).toArray();
    bool pointed = false;
    for (QJsonValueRef value : routes) {
        QJsonObject route = value.toObject();
        if (route.value(QStringLiteral("path")).toString() != kUpdateServersPath)
            continue;
        // Replaces the route's whole answer. Servers A and B give {"updateservers": ["A", "B"]}.
        route.insert(QStringLiteral("json"),
            QJsonObject { { QStringLiteral("updateservers"), QJsonArray::fromStringList(servers) } });
        // route is a copy too; assigning through the reference is what changes the array.
        value = route;
        pointed = true;
    }
    // Without this check a renamed route would leave the demo's own servers in force and the test
    // would run against the wrong mirror.
    if (!pointed) {
        *error = QStringLiteral("the demo scenario has no update-server route");
        return false;
    }
    m_scenario.insert(QStringLiteral("routes"), routes);
    return applyScenario(error);
}

bool StartupSandbox::shipMirrorSet(QString* error)
{
    const QDir mirror(m_definitions.mirrorFolder());
    const QDir shipped(QDir(m_resources.path()).filePath(QStringLiteral("AvSupport/definitions")));
    // mkpath(".") creates the folder itself with any missing parents, and succeeds if it already
    // exists.
    if (!shipped.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create ") + shipped.path();
        return false;
    }
    for (const QString& name : mirror.entryList(QDir::Files)) {
        // QFile::copy() never overwrites, so shipping a file name that is already there fails.
        if (!QFile::copy(mirror.filePath(name), shipped.filePath(name))) {
            *error = QStringLiteral("cannot copy ") + mirror.filePath(name);
            return false;
        }
    }
    return true;
}

bool StartupSandbox::writeResourceFolder(QString* error)
{
    const QDir build(QStringLiteral(HX_TEST_RESOURCE_DIR));
    const QDir copy(m_resources.path());
    for (const QString& entry : build.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // Unchanged entries are just linked. These two are left out because the sandbox writes its
        // own; through a link, those writes would land in the build's folder.
        if (entry != QStringLiteral("ReleaseConfig.json") && entry != QStringLiteral("AvSupport"))
            QFile::link(build.filePath(entry), copy.filePath(entry));
    }
    m_releaseConfig.insert(QStringLiteral("Host URL"), server().baseUrl().toString());
    if (!writeReleaseConfig(error))
        return false;
    copy.mkdir(QStringLiteral("AvSupport"));
    for (const QString& name : AppConfig::avFiles()) {
        const QString source = isSandboxFile(name) ? m_definitions.enginePath(name)
                                                   : build.filePath(QStringLiteral("AvSupport/") + name);
        if (!QFile::copy(source, copy.filePath(QStringLiteral("AvSupport/") + name))) {
            *error = QStringLiteral("cannot copy ") + source;
            return false;
        }
    }
    // Set last, so the variable never names a half-filled folder.
    qputenv("HARLIX_RESOURCE_DIR", QFile::encodeName(copy.path()));
    return true;
}

bool StartupSandbox::writeReleaseConfig(QString* error)
{
    // The file is rewritten in full from m_releaseConfig, so values set earlier survive each later
    // change.
    QFile config(QDir(m_resources.path()).filePath(QStringLiteral("ReleaseConfig.json")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || config.write(QJsonDocument(m_releaseConfig).toJson()) < 0) {
        *error = config.fileName() + QStringLiteral(": ") + config.errorString();
        return false;
    }
    return true;
}

bool StartupSandbox::setConfigValue(const QString& key, const QString& value, QString* error)
{
    m_releaseConfig.insert(key, value);
    return writeReleaseConfig(error);
}

bool StartupSandbox::openToOtherUser(QString* error)
{
    // Everyone may read and enter the folder, but just the owner may write. QTemporaryDir creates
    // it for its owner alone, which would stop the other user at the top.
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(m_resources.path(), readable) || !giveToOtherUser(m_tools.path())) {
        *error = QStringLiteral("cannot open the sandbox to the other user");
        return false;
    }
    return true;
}

bool StartupSandbox::installLinkRecorder(QString* error)
{
    QFile program(m_tools.filePath(QStringLiteral("xdg-open")));
    // The script appends its first argument as one line to the file that openedLinks() reads. The
    // quotes around $1 keep a link with spaces or wildcard characters in one piece.
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
        + QFile::encodeName(m_tools.filePath(QStringLiteral("opened-links"))) + "'\n";
    // The execute permission is needed, since a search along PATH passes over files that cannot be
    // run.
    if (!program.open(QIODevice::WriteOnly) || program.write(script) != script.size()
        || !program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = program.fileName() + QStringLiteral(": ") + program.errorString();
        return false;
    }
    // Placed in front of the saved PATH, so this xdg-open is found before a system one while other
    // programs are still found.
    qputenv("PATH", QFile::encodeName(m_tools.path()) + ':' + m_previousPath);
    return true;
}

QStringList StartupSandbox::openedLinks() const
{
    QFile links(m_tools.filePath(QStringLiteral("opened-links")));
    // The file first appears with the first link, so failing to open it is taken as no links yet.
    if (!links.open(QIODevice::ReadOnly))
        return {};
    // Each line ends in a newline, which would leave an empty last part: "a\nb\n" must give two
    // links, not three.
    return QString::fromUtf8(links.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void StartupSandbox::failLabelSettings()
{
    QJsonArray routes = m_scenario.value(QStringLiteral("routes")).toArray();
    for (QJsonValueRef value : routes) {
        QJsonObject route = value.toObject();
        if (route.value(QStringLiteral("path")).toString() == kLabelSettingsPath) {
            // Added beside the route's other keys, which stay as they are. Other routes keep
            // answering.
            route.insert(QStringLiteral("drop"), true);
            value = route;
        }
    }
    m_scenario.insert(QStringLiteral("routes"), routes);
    QString ignored;
    applyScenario(&ignored);
}

bool StartupSandbox::applyScenario(QString* error)
{
    const auto scenario = devserver::Scenario::fromJson(m_scenario, error);
    // When the JSON is not a valid scenario, the server keeps the one it had.
    if (!scenario)
        return false;
    server().setScenario(*scenario);
    return true;
}

int StartupSandbox::requestCount(const QByteArray& pathPrefix)
{
    return int(server().requestsTo(pathPrefix).size());
}

} // namespace hx::test
