/*
 * Keeps one shared runner that logs a shell command and hands it to a temporary HXTask, blocking
 * until it ends.
 */
#include "engine/update/CommandTool.h"

#include "engine/update/HXTask.h"
#include "platform/Log.h"

CommandTool& CommandTool::defaultInstance()
{
    static CommandTool instance;
    return instance;
}

std::optional<QString> CommandTool::runCommand(const QString& command)
{
    hx::console(QStringLiteral("run command:%1").arg(command));
    return HXTask(QString()).runCommand(command);
}
