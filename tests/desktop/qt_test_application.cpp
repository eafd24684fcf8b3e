// The QApplication of every GUI test program, made before the first test.
// Compiled into each program that links the test support (an interface
// source), so it runs also where no scripted dialog is used. The windows
// keep settings (recent files, their layout): a test program reads and
// writes them in a scratch folder of its own, never the user's.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "gui-tests";
        static char* argv[] = {name, nullptr};
        const char* scratch = std::getenv("TR_TEST_TMP");
        const QString folder = (scratch ? QString::fromLocal8Bit(scratch)
                                        : QDir::tempPath() + "/gui-tests-" + QString::number(QCoreApplication::applicationPid()))
                               + "/settings";
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, folder);
        application_ = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete application_;
        application_ = nullptr;
    }

private:
    QApplication* application_ = nullptr;
};

const auto* qtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
