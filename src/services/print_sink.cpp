/*
 * Keeps the current print sink in one file-level pointer, which it does not own.
 */
#include "services/print_sink.h"

namespace {
PrintSink *g_current = nullptr;
}

PrintSink *PrintSink::current() { return g_current; }

void PrintSink::setCurrent(PrintSink *sink) { g_current = sink; }
