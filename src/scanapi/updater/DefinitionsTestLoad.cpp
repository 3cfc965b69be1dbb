#include "scanapi/updater/DefinitionsTestLoad.h"

#include <QFile>

#include <clamav.h>

#include <memory>

namespace DefinitionsTestLoad {

bool load(const QStringList& paths, QString* error)
{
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
    // Bytecode signatures stay off, as in the engine library.
    const unsigned int options = CL_DB_STDOPT & ~CL_DB_BYTECODE;
    for (const QString& path : paths) {
        unsigned int signatures = 0;
        const cl_error_t result = cl_load(QFile::encodeName(path).constData(), engine.get(), &signatures, options);
        if (result != CL_SUCCESS) {
            *error = QStringLiteral("%1 does not load: %2")
                         .arg(path.section(u'/', -1), QString::fromUtf8(cl_strerror(result)));
            return false;
        }
    }
    const cl_error_t compiled = cl_engine_compile(engine.get());
    if (compiled != CL_SUCCESS) {
        *error = QStringLiteral("definitions do not compile: %1").arg(QString::fromUtf8(cl_strerror(compiled)));
        return false;
    }
    return true;
}

} // namespace DefinitionsTestLoad
