#pragma once
// What every command of the main window leaves as it found it, however it
// ended: the locks released, the cursor back, the tables' views listening.
#include "editor/main_window.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace tr::test {

inline void expectCommandsLeftNoTrace(MainWindow& window)
{
    EXPECT_FALSE(window.dirLock());
    EXPECT_FALSE(window.txdLock());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(window.RxM().controlsDisabled());
    EXPECT_FALSE(window.QueryTXD().controlsDisabled());
}

} // namespace tr::test
