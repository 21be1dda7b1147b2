// The main of the widget and page test programs.
#include "test_program.h"

#include <QApplication>

int main(int argc, char **argv) { return runTestProgram<QApplication>(argc, argv); }
