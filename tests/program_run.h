#pragma once
// Runs one of our programs from the build's bin folder as a user's shell
// would, for tests of the headless commands: exit code and both outputs.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <vector>

namespace tr::testing_support {

struct ProgramRun {
    int exitCode = -1; // -1: the program crashed or did not end in time
    std::string out;
    std::string err;
};

inline ProgramRun runProgram(const QString& name, const QStringList& arguments, int timeoutMs = 60000,
                             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(QString::fromLocal8Bit(std::getenv("TR_BIN_DIR")) + "/" + name);
    process.setArguments(arguments);
    process.start();
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// A program's output cut into its lines, without the line ends.
inline std::vector<std::string> outputLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

} // namespace tr::testing_support
