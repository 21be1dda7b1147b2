// The main of the test programs below the widgets (core, models, platform, services, utils): no
// widget, so no QApplication.
#include "test_program.h"

#include <QGuiApplication>

int main(int argc, char **argv) { return runTestProgram<QGuiApplication>(argc, argv); }
