#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace zz::test {

// What a kqctl process ended with; status -1 when it did not end normally.
struct KqctlRun {
    int status = -1;
    QString out;
    QString err;
};

// `program` (kqctl) with its settings and its history in `home`, never the
// user's own; `prepare` may set the process up further before it starts.
inline KqctlRun runKqctlIn(const QString& program, const QString& home, const QStringList& args,
                           const std::function<void(QProcess&)>& prepare = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    p.setProcessEnvironment(env);
    if (prepare)
        prepare(p);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace zz::test
