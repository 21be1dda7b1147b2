#pragma once

#include "widget_test_env.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

// A shown, active 800×600 window that dialogs open over; a dialog left open is closed at teardown.
class DialogWindowTest : public ::testing::Test {
protected:
    QWidget root;

    void SetUp() override
    {
        root.resize(800, 600);
        root.show();
        QApplication::setActiveWindow(&root);
        DialogHost::setHostWindow(&root);
    }
    void TearDown() override
    {
        closeDialogs(&root);
        DialogHost::setHostWindow(nullptr);
    }
};
