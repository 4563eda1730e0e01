/*
 * Builds the program's port: a PortRouter over the stored and fixed device maps, wrapped in a
 * TracingPort whenever a trace file name is given.
 */
#include "link/portfactory.h"

#include "link/portrouter.h"
#include "link/tracingport.h"

namespace zz::link {

std::unique_ptr<SerialPort> makePort(const QMap<int, QString>& stored,
                                     const QMap<int, QString>& fixed, const QString& traceFile) {
    auto router = std::make_unique<PortRouter>(stored, fixed);
    if (traceFile.isEmpty())
        return router;
    return std::make_unique<TracingPort>(std::move(router), traceFile);
}

} // namespace zz::link
