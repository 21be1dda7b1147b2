#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>

// Where printed documents go: the system print dialog in the application, a capturing sink in
// tests. One sink is current at a time; it is not owned here.
class PrintSink {
public:
    virtual ~PrintSink() = default;

    // Opens the print dialog for a job named `jobName` and completes when it has closed, whether
    // the user printed or cancelled; the outcome is not reported. `fileName` is the name a print
    // to a file proposes: a plain file name, safe as a path, unlike the job name, which may hold
    // text from outside. `document` gives the PDF bytes whenever the dialog asks for them, for
    // whatever page format it prints on; it may throw, and so may the sink itself when it cannot
    // print: the error reaches the awaiting caller.
    virtual QCoro::Task<void> print(QString jobName, QString fileName, std::function<QByteArray()> document) = 0;

    // The current sink, or nullptr when none is set up.
    static PrintSink *current();
    // Makes `sink` current (nullptr for none). The sink must outlive its use.
    static void setCurrent(PrintSink *sink);
};
