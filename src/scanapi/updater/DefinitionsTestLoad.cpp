/*
 * Checks that a folder of definitions is usable by taking it through ClamAV as a scan would:
 * initialise the library, create an engine, load the folder into it and compile it. The step that
 * fails puts its reason into error, and the engine is freed on every way out.
 */
#include "scanapi/updater/DefinitionsTestLoad.h"

#include "scanapi/DefinitionsLoader.h"

#include <QFile>

#include <clamav.h>

#include <memory>

namespace DefinitionsTestLoad {

bool load(const QString& folder, QString* error)
{
    // A static, so cl_init runs once per process and later calls reuse its result, a failure
    // included.
    static const cl_error_t initResult = cl_init(CL_INIT_DEFAULT);
    if (initResult != CL_SUCCESS) {
        *error = QStringLiteral("scanning engine unavailable: %1").arg(QString::fromUtf8(cl_strerror(initResult)));
        return false;
    }
    const std::unique_ptr<cl_engine, decltype(&cl_engine_free)> engine(cl_engine_new(), &cl_engine_free);
    if (!engine) {
        *error = QStringLiteral("cannot create a scanning engine");
        return false;
    }
    scanapi::DefinitionsLoader loader;
    std::string reason;
    if (loader.load(engine.get(), QFile::encodeName(folder).toStdString(), reason) != 0) {
        *error = QStringLiteral("the new definitions do not load: %1").arg(QString::fromStdString(reason));
        return false;
    }
    const cl_error_t compiled = cl_engine_compile(engine.get());
    if (compiled != CL_SUCCESS) {
        *error = QStringLiteral("definitions do not compile: %1").arg(QString::fromUtf8(cl_strerror(compiled)));
        return false;
    }
    return true;
}

} // namespace DefinitionsTestLoad
