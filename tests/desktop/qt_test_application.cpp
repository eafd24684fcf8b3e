// The QApplication of every GUI test program, made before the first test.
// Compiled into each program that links the test support (an interface
// source), so it runs also where no scripted dialog is used. The windows
// keep settings (recent files, their layout): a test case reads and
// writes them in a scratch folder of its own, never the user's.
#include "case_scratch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

void keepSettingsIn(const QString& folder)
{
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, folder);
}

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "gui-tests";
        static char* argv[] = {name, nullptr};
        const char* scratch = std::getenv("TR_TEST_TMP");
        keepSettingsIn((scratch ? QString::fromLocal8Bit(scratch)
                                : QDir::tempPath() + "/gui-tests-" + QString::number(QCoreApplication::applicationPid())) +
                       "/settings");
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

// Each case starts without settings, as a first start of the program does:
// what one case's window remembers (a game folder, a ticked box, recent
// files) must not carry into the next case of the same process.
class SettingsPerCase : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        if (!tr::test::programScratch().empty())
            keepSettingsIn(QString::fromStdString((tr::test::caseScratch(info) / "settings").string()));
    }
};

const auto* qtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);
[[maybe_unused]] const auto* settingsPerCase = [] {
    auto* listener = new SettingsPerCase;
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
}();

} // namespace
