#pragma once
// Runs one of our programs from the build's bin folder as a user's shell
// would, for tests of the headless commands: exit code and both outputs.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>

namespace tr::testing_support {

struct ProgramRun {
    int exitCode = -1; // -1: the program crashed or did not end in time
    std::string out;
    std::string err;
};

inline ProgramRun runProgram(const QString& name, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.setProgram(QString::fromLocal8Bit(std::getenv("TR_BIN_DIR")) + "/" + name);
    process.setArguments(arguments);
    process.start();
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

} // namespace tr::testing_support
