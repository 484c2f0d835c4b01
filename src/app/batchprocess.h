#pragma once

#include <QString>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::app {

// A batch start's own process: the company the program would open, the
// batch, the end a closed program writes. No window is made: a window that
// appeared over a working till would take the cashier's keys, and nobody
// reads it. GUI thread only, under a QCoreApplication.
class BatchProcess
{
public:
    // Runs the batch of input and output file names and returns the
    // process's exit code: 0, or -1 after an error, which is written to
    // standard error (Czech). Writes the output file as Batch::run does.
    static int run(const QString &input, const QString &output);

    // The whole process of a batch start: the switches checked (a missing
    // input, output folder or file name ends it with -1 and a Czech line
    // on standard error, before Qt starts, the old output file removed),
    // Qt started without a display, run(), and the process ended at once
    // with its exit code.
    [[noreturn]] static int main(int argc, char *argv[]);

    // The batch on an open company: reads the input, stores and registers
    // the sale, writes the output file and returns line 1 of it. Throws
    // core::Error when the files cannot be used.
    static QString OdeslatPrikazRadek(data::TDataEET &data, const QString &input, const QString &output);
};

} // namespace kasolka::app
