#include "prompt/prompter.h"

#include <QStringList>

namespace zz {

QString joinLines(std::initializer_list<QString> lines) {
    return QStringList(lines).join(QStringLiteral("\r\n"));
}

} // namespace zz
