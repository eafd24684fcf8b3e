// The QApplication of every GUI test program, made before the first test.
// Compiled into each program that links the test support (an interface
// source), so it runs also where no scripted dialog is used.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "gui-tests";
        static char* argv[] = {name, nullptr};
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
