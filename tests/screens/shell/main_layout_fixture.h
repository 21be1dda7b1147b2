#pragma once

#include "screens/shell/main_layout_screen.h"
#include "shell/fake_shell.h"
#include "widget_test_env.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QWidget>

#include <memory>

// A main layout over fake shell services, in its own 1200×760 window that hosts the dialogs.
class MainLayoutFixture : public AppDirTest {
protected:
    void TearDown() override
    {
        closeDialogs(_window.get());
        _layout.reset();
        _window.reset();
        DialogHost::setHostWindow(nullptr);
        AppDirTest::TearDown();
    }

    // Builds and shows the main layout; the admin flag and profile are read now. With `activate`
    // the window also becomes the active window, so that key presses reach it.
    MainLayoutScreen &openLayout(bool activate)
    {
        _layout.reset();
        _window = std::make_unique<QWidget>();
        _window->resize(1200, 760);
        DialogHost::setHostWindow(_window.get());
        _layout = std::make_unique<MainLayoutScreen>(fake.services, _window.get());
        _layout->resize(_window->size());
        _window->show();
        if (activate)
            QApplication::setActiveWindow(_window.get());
        QCoreApplication::processEvents();
        return *_layout;
    }

    FakeShell fake;
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<MainLayoutScreen> _layout;
};
